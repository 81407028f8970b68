// The window tests run inside one QApplication on a display with OpenGL, with
// the sample volume from the build and settings kept apart from the user's.

#include "AppDelegate.h"
#include "VLSampleVolume.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("vlview-tests");
    QApplication::setApplicationName("vlview-tests");
    VLSampleVolume::setResourceDirectory(VLVIEW_SAMPLE_DIR);
    AppDelegate delegate;
    return RUN_ALL_TESTS();
}
