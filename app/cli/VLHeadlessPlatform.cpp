#include "VLHeadlessPlatform.h"

#include "VLEglDisplay.h"

#include <QByteArray>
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

// Qt's offscreen and minimal platforms make no OpenGL context of their own
// that the renderers can use; containers and CI often set them anyway. The
// platform's name comes before any ":options".
bool drawsNoOpenGL(const QByteArray &platform)
{
    const qsizetype colon = platform.indexOf(':');
    const QByteArray name = colon < 0 ? platform : platform.left(colon);
    return name == "offscreen" || name == "minimal";
}

// The user's platform cannot draw: EGL without a window system stands in for
// it when it can, said in one line; else the platform stays and the mode
// reports that it has no OpenGL.
void replaceUndrawablePlatform(const QByteArray &platform)
{
    const VLResult<bool> egl = probeEgl();
    if (!egl.ok()) {
        std::fprintf(stderr, "vlview: no OpenGL without a window system: %s\n", egl.failure().reason.c_str());
        return;
    }
    std::fprintf(stderr, "vlview: the Qt platform %s draws no OpenGL; drawing through EGL instead\n",
                 platform.constData());
    qputenv("QT_QPA_PLATFORM", "vlegl");
}

} // namespace

void vlChooseDrawingPlatform()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (drawsNoOpenGL(chosen)) {
        replaceUndrawablePlatform(chosen);
        return;
    }
    if (!chosen.isEmpty())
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
