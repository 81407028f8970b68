/*
 * Finds an EGL display that can run desktop OpenGL without a window. open() tries hardware
 * devices, then the surfaceless platform, then any device, and each attempt passes its candidate
 * to initialise(), which accepts it only with surfaceless contexts and a matching config.
 * checkCoreContext() afterwards tests whether a given OpenGL version really works on the chosen
 * display. Failures travel back as text in VLResult, so the caller can say why nothing opened.
 */
#include "VLEglDisplay.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Looks for name as a whole word in a space-separated list. A plain substring search would find
// "EGL_KHR_image" inside "EGL_KHR_image_base"; here the underscore after the match rules it out
// and the search goes on behind it. A null list, which EGL returns on error, has no extensions.
bool hasExtension(const char *extensions, const char *name)
{
    if (!extensions)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char *at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
        // The character before the match is read only when the match is not at the very start of
        // the list.
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

bool clientHas(const char *name)
{
    // Client extensions are queried on no display; EGL 1.4 drivers answer
    // with an error and nothing, which reads as "not there".
    return hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), name);
}

// Extension functions have to be looked up at run time. The result can be null, and a non-null
// pointer does not prove support, so callers check the extension string first and the pointer
// after it.
PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayFunction()
{
    return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
}

// eglGetError() reports on the latest EGL call of this thread and resets the error, so this must
// run straight after the call that failed. An uninitialised display, for example, reads "EGL error
// 0x3001".
std::string eglErrorText()
{
    char text[32];
    std::snprintf(text, sizeof text, "EGL error 0x%04x", static_cast<unsigned>(eglGetError()));
    return text;
}

} // namespace

VLEglDisplay::VLEglDisplay(EGLDisplay display, EGLConfig config, std::string platform)
    : display_(display), config_(config), platform_(std::move(platform))
{
}

// A GPU's own EGL device comes first: with some vendors' drivers (NVIDIA's)
// Mesa's surfaceless platform would draw in software beside the GPU. Mesa's
// surfaceless platform already uses the GPU when Mesa drives it, and falls
// back to software rendering, as Mesa's software device does.
VLResult<VLEglDisplay> VLEglDisplay::open()
{
    VLResult<VLEglDisplay> hardware = openDevice(Devices::HardwareOnly);
    if (hardware.ok())
        return hardware;
    VLResult<VLEglDisplay> surfaceless = openSurfaceless();
    if (surfaceless.ok())
        return surfaceless;
    VLResult<VLEglDisplay> device = openDevice(Devices::Any);
    if (device.ok())
        return device;
    // The reason from the hardware-only pass is left out, because the last pass goes through the
    // same devices again without the filter.
    return VLFailure{surfaceless.failure().reason + "; " + device.failure().reason};
}

VLResult<VLEglDisplay> VLEglDisplay::openSurfaceless()
{
    if (!clientHas("EGL_MESA_platform_surfaceless"))
        return VLFailure{"EGL has no surfaceless platform"};
    const PFNEGLGETPLATFORMDISPLAYEXTPROC getDisplay = platformDisplayFunction();
    if (!getDisplay)
        return VLFailure{"EGL cannot open platform displays"};
    const EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return VLFailure{"the surfaceless EGL display cannot be opened (" + eglErrorText() + ")"};
    return initialise(display, "surfaceless");
}

VLResult<VLEglDisplay> VLEglDisplay::openDevice(Devices devices)
{
    if (!clientHas("EGL_EXT_device_enumeration") || !clientHas("EGL_EXT_platform_device"))
        return VLFailure{"EGL lists no devices"};
    const auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    const PFNEGLGETPLATFORMDISPLAYEXTPROC getDisplay = platformDisplayFunction();
    EGLint count = 0;
    // Called with no array, the query only reports how many devices there are.
    if (!queryDevices || !getDisplay || !queryDevices(0, nullptr, &count) || count <= 0)
        return VLFailure{"EGL finds no device"};
    std::vector<EGLDeviceEXT> found(static_cast<std::size_t>(count));
    // The second call overwrites count with the number actually written, and the loop below relies
    // on that.
    queryDevices(count, found.data(), &count);
    std::string reason = "no EGL device offers desktop OpenGL";
    const auto deviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    for (EGLint i = 0; i < count; ++i) {
        const EGLDeviceEXT device = found[static_cast<std::size_t>(i)];
        // Without the query function a device cannot be told from a software one, so it counts as
        // software: the hardware-only pass skips it, and the pass over any device still tries it.
        const bool software =
            !deviceString || hasExtension(deviceString(device, EGL_EXTENSIONS), "EGL_MESA_device_software");
        if (devices == Devices::HardwareOnly && software)
            continue;
        const EGLDisplay display = getDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        if (display == EGL_NO_DISPLAY)
            continue;
        VLResult<VLEglDisplay> opened = initialise(display, "device");
        if (opened.ok())
            return opened;
        // One unusable device does not end the search; if none opens, the caller gets the reason
        // of the last one that failed to initialise.
        reason = opened.failure().reason;
    }
    return VLFailure{reason};
}

VLResult<VLEglDisplay> VLEglDisplay::initialise(EGLDisplay display, std::string platform)
{
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return VLFailure{"the " + platform + " EGL display cannot be initialised (" + eglErrorText() + ")"};
    // Making a context current with no surface at all is what lets these
    // displays work without windows or pbuffers.
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        // From eglInitialize() on, each failing path terminates the display before returning. On
        // success it stays initialised for the object returned.
        eglTerminate(display);
        return VLFailure{"the " + platform + " EGL display cannot make a context current without a surface"};
    }
    // The surface type is named because EGL otherwise asks for window support, which a display
    // without windows may not offer. The colour sizes are minimums.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,               EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // EGL can report success and still match no config, hence the separate test of found.
    if (!eglChooseConfig(display, attributes, &config, 1, &found) || found < 1) {
        eglTerminate(display);
        return VLFailure{"the " + platform + " EGL display offers no desktop OpenGL"};
    }
    return VLEglDisplay(display, config, std::move(platform));
}

VLResult<bool> VLEglDisplay::checkCoreContext(int major, int minor) const
{
    // The bound API is per thread and starts as OpenGL ES, so desktop OpenGL must be bound before
    // the context is created.
    if (!eglBindAPI(EGL_OPENGL_API))
        return VLFailure{"EGL cannot bind desktop OpenGL"};
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, major, EGL_CONTEXT_MINOR_VERSION, minor,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLContext context = eglCreateContext(display_, config_, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return VLFailure{"EGL makes no OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                         " core context (" + eglErrorText() + ")"};
    const bool current = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    // The error text is taken before the clean-up calls, which would replace it.
    const std::string error = current ? std::string() : eglErrorText();
    // Releasing comes first, since a context that is still current is not freed until it is
    // released. The thread is left with no current context, whatever it had before.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context);
    if (!current)
        return VLFailure{"an EGL context cannot be made current without a surface (" + error + ")"};
    return true;
}
