#pragma once

// An OpenGL context on a display without a window system. Nothing it draws
// is ever shown: every surface, offscreen or window, binds as "no surface" and
// the renderers draw into framebuffer objects, read back with glReadPixels.

#include <QtGui/private/qeglplatformcontext_p.h>

class VLHeadlessContext : public QEGLPlatformContext {
public:
    VLHeadlessContext(const QSurfaceFormat &format, QPlatformOpenGLContext *share, EGLDisplay display,
                      EGLConfig *config);

protected:
    EGLSurface eglSurfaceForPlatformSurface(QPlatformSurface *surface) override;
    EGLSurface createTemporaryOffscreenSurface() override;
    void destroyTemporaryOffscreenSurface(EGLSurface surface) override;
};
