// The GL and view tests run inside one QApplication. Unless a Qt platform is
// set, they draw as the command-line modes do: through EGL with no window
// system. The view tests, which show windows, run on Xvfb with QT_QPA_PLATFORM=xcb.

#include "VLHeadlessPlatform.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    vlChooseDrawingPlatform();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
