#include "VLHeadlessPlatform.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

void vlUseOffscreenPlatformWithoutDisplay()
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
