// The loader finishes parallel loads through Qt's event loop, so these tests
// run inside a QCoreApplication (no display needed).

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
