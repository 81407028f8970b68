// The archive windows' tests run in one QApplication with settings kept apart
// from the user's, and in a session without D-Bus, as on a build machine:
// the platform's secret store is then unavailable, which the node store must
// say and survive without writing any secret in clear.

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vlview-tests-no-bus");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("vlview-pacs-tests");
    QApplication::setApplicationName("vlview-pacs-tests");
    return RUN_ALL_TESTS();
}
