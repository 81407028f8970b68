#pragma once

// An OpenGL 3.3 core context on an offscreen surface with a framebuffer of a
// given size: where the command-line snapshots, the GL tests and the
// benchmarks draw the renderers' frames. Needs a QGuiApplication on a
// platform with OpenGL (vlegl through EGL with no display, or xcb).

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

class VLOffscreenTarget {
public:
    VLOffscreenTarget();
    ~VLOffscreenTarget();
    VLOffscreenTarget(const VLOffscreenTarget &) = delete;
    VLOffscreenTarget &operator=(const VLOffscreenTarget &) = delete;

    // Makes the context and the framebuffer, leaves them current and bound
    // with the viewport covering the framebuffer. False, with the reason in
    // error, when OpenGL 3.3 core is not available.
    bool create(QSize size, QString *error);

    QSize size() const { return size_; }
    QOpenGLContext *context() const { return context_.get(); }

    // Current again, framebuffer bound, viewport over all of it.
    void bind();
    // Waits for every command to finish.
    void finish();
    // The framebuffer's pixels, top row first, opaque.
    QImage image();

private:
    QSize size_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
};
