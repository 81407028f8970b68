#include "VLHeadlessPlatform.h"

#include "VLEglDisplay.h"

#include <QtGlobal>
#include <QtPlugin>

#include <cstdio>

Q_IMPORT_PLUGIN(VLHeadlessPlugin)

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Opens the display and makes a throwaway context of the version the
// renderers ask for; only a platform that passes is chosen, since Qt aborts
// when the platform it was told to use cannot start.
VLResult<bool> probeEgl()
{
    const VLResult<VLEglDisplay> display = VLEglDisplay::open();
    if (!display.ok())
        return display.failure();
    return display.value().checkCoreContext(3, 3);
}

} // namespace

void vlChooseDrawingPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const VLResult<bool> egl = probeEgl();
    if (egl.ok()) {
        qputenv("QT_QPA_PLATFORM", "vlegl");
        return;
    }
    std::fprintf(stderr, "vlview: no OpenGL without a window system: %s\n", egl.failure().reason.c_str());
    if (!hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
