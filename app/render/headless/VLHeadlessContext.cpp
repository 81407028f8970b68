#include "VLHeadlessContext.h"

VLHeadlessContext::VLHeadlessContext(const QSurfaceFormat &format, QPlatformOpenGLContext *share,
                                     EGLDisplay display, EGLConfig *config)
    : QEGLPlatformContext(format, share, display, config)
{
}

EGLSurface VLHeadlessContext::eglSurfaceForPlatformSurface(QPlatformSurface *)
{
    return EGL_NO_SURFACE;
}

// Qt asks for a throwaway surface to read the context's real format; the
// display makes contexts current without one.
EGLSurface VLHeadlessContext::createTemporaryOffscreenSurface()
{
    return EGL_NO_SURFACE;
}

void VLHeadlessContext::destroyTemporaryOffscreenSurface(EGLSurface)
{
}
