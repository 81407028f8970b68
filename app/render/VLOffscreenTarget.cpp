/*
 * Owns a windowless OpenGL context and draws into an RGBA8 framebuffer object that lives in it.
 * create() has to succeed before bind(), finish() or image(), which use the owned objects without
 * testing them. image() binds first, so it reads this target even if another context was made
 * current in between.
 */
#include "VLOffscreenTarget.h"

#include "VLCoreProfile.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <vector>

VLOffscreenTarget::VLOffscreenTarget() = default;

VLOffscreenTarget::~VLOffscreenTarget()
{
    // Deleting the framebuffer releases OpenGL objects, which needs their context current, so it
    // happens here, ahead of the members' own destruction. When create() stopped before making the
    // framebuffer, there is nothing to release.
    if (context_ && surface_ && framebuffer_) {
        context_->makeCurrent(surface_.get());
        framebuffer_.reset();
        context_->doneCurrent();
    }
}

bool VLOffscreenTarget::create(QSize size, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (size.isEmpty())
        return fail(QStringLiteral("the framebuffer size %1x%2 has no area").arg(size.width()).arg(size.height()));
    QSurfaceFormat format = VLCoreProfile::requested();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);

    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format);
    if (!context_->create())
        return fail(QStringLiteral("OpenGL 3.3 is not available: no OpenGL context can be made on this display"));
    // Creation can succeed with less than was requested, so the format obtained decides: 4.1 core
    // passes, 3.2 core does not.
    const QSurfaceFormat actual = context_->format();
    if (actual.version() < qMakePair(3, 3) || actual.profile() != QSurfaceFormat::CoreProfile)
        return fail(QStringLiteral("OpenGL 3.3 is not available: the display offers OpenGL %1.%2 without the core profile")
                        .arg(actual.majorVersion())
                        .arg(actual.minorVersion()));
    surface_ = std::make_unique<QOffscreenSurface>();
    // The surface takes the context's actual format because makeCurrent() needs the two to be
    // compatible.
    surface_->setFormat(actual);
    surface_->create();
    if (!surface_->isValid() || !context_->makeCurrent(surface_.get()))
        return fail(QStringLiteral("OpenGL 3.3 is not available: no offscreen surface can be made current"));

    QOpenGLFramebufferObjectFormat framebufferFormat;
    framebufferFormat.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    framebufferFormat.setInternalTextureFormat(GL_RGBA8);
    framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(size, framebufferFormat);
    if (!framebuffer_->isValid())
        return fail(QStringLiteral("an OpenGL framebuffer of %1x%2 cannot be made").arg(size.width()).arg(size.height()));
    size_ = size;
    bind();
    return true;
}

void VLOffscreenTarget::bind()
{
    context_->makeCurrent(surface_.get());
    framebuffer_->bind();
    context_->functions()->glViewport(0, 0, size_.width(), size_.height());
}

void VLOffscreenTarget::finish()
{
    // Acts on the current context, so this target's has to be current, as create() and bind()
    // leave it.
    context_->functions()->glFinish();
}

QImage VLOffscreenTarget::image()
{
    bind();
    QOpenGLFunctions *gl = context_->functions();
    QImage image(size_, QImage::Format_RGBA8888);
    // Rows of four-byte pixels are multiples of 4 bytes, so OpenGL's rows match QImage's scan
    // lines: 5 pixels take 20 bytes in both.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size_.width(), size_.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // OpenGL's rows run bottom to top.
    image = image.mirrored(false, true);
    return image.convertToFormat(QImage::Format_RGB888);
}
