// The GL and view tests run inside one QApplication on a display with OpenGL
// (Xvfb with Mesa's software renderer here).

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
