#pragma once

// An EGL display that needs no window system: a GPU's EGL device, else Mesa's
// surfaceless platform, else any EGL device that offers desktop OpenGL (Mesa's
// software device among them). Contexts made on it are current
// without any surface and draw into framebuffer objects only.

#include "VLResult.h"

#include <QtGui/private/qt_egl_p.h>

#include <string>

class VLEglDisplay {
public:
    // Opens and initialises the display; the failure says what was missing.
    static VLResult<VLEglDisplay> open();

    // Makes a desktop OpenGL core context of the given version, makes it
    // current without a surface and throws it away: a quick proof that the
    // renderers will get what they ask for.
    VLResult<bool> checkCoreContext(int major, int minor) const;

    EGLDisplay display() const { return display_; }
    // A config for desktop OpenGL on pbuffers, the only surfaces such displays have.
    EGLConfig config() const { return config_; }
    // "surfaceless" or "device", for messages.
    const std::string &platform() const { return platform_; }

private:
    VLEglDisplay(EGLDisplay display, EGLConfig config, std::string platform);

    static VLResult<VLEglDisplay> initialise(EGLDisplay display, std::string platform);
    static VLResult<VLEglDisplay> openSurfaceless();
    enum class Devices { HardwareOnly, Any };
    static VLResult<VLEglDisplay> openDevice(Devices devices);

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    std::string platform_;
};
