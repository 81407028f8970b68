#include "VLRendererMPR.h"

#include "VLTextureFit.h"
#include "VLVolumeTexture.h"

#include "VLLog.h"
#include "VLShaderLibrary.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// A slab longer than this many samples is cut to it: a runaway count from a
// caller would otherwise stall the GPU for seconds on every frame.
constexpr int32_t maxSlabSamples = 2048;

} // namespace

VLRendererMPR::VLRendererMPR() = default;

VLRendererMPR::~VLRendererMPR() = default;

void VLRendererMPR::setVolume(std::shared_ptr<const VLData> volume, bool colourSamples)
{
    volume_ = std::move(volume);
    colourSamples_ = colourSamples;
    uploaded_ = false;
}

bool VLRendererMPR::drawPane(const VLPaneDraw &pane, int x, int y, int width, int height, const Window &window)
{
    if (!canDraw())
        return false;
    if (width <= 0 || height <= 0)
        return true;
    gl_->glDisable(GL_BLEND);
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_CULL_FACE);
    const bool thin = pane.slabSamples <= 1;
    const QSize imageSize = thin ? QSize(width, height) : slabImageSize(pane, *volume_, width, height);
    const bool throughImage = imageSize != QSize(width, height) && drawSlabImage(pane, imageSize);
    gl_->glViewport(x, y, width, height);
    if (throughImage) {
        drawFromSlabImage(pane, imageSize, window);
        return true;
    }
    QOpenGLShaderProgram &program = thin ? *thinProgram_ : *program_;
    program.bind();
    setUniforms(thin, pane, window);
    drawQuad(program, GL_TEXTURE_3D, texture_);
    return true;
}

// The pane's quad with one texture on unit 0; the program is bound and its
// uniforms set.
void VLRendererMPR::drawQuad(QOpenGLShaderProgram &program, unsigned textureTarget, unsigned texture)
{
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(textureTarget, texture);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(textureTarget, 0);
    program.release();
}

QSize VLRendererMPR::slabImageSize(const VLPaneDraw &pane, const VLData &volume, int width, int height)
{
    const glm::vec3 voxels(float(volume.width()), float(volume.height()), float(volume.depth()));
    auto texels = [&](int column, int pixels) {
        // A column of the matrix is the texture step per clip unit; the pane
        // spans two clip units. Summing the axes counts every voxel boundary
        // an oblique pane crosses, so no axis is sampled below its density.
        const glm::vec3 step = glm::vec3(pane.textureFromPane[column]) * voxels * 2.0f;
        const float crossed = std::abs(step.x) + std::abs(step.y) + std::abs(step.z);
        // The small allowance keeps one pixel per voxel from rounding up past the pixels.
        const float wanted = std::ceil(crossed * (1.0f - 1.0e-5f));
        return wanted >= float(pixels) ? pixels : std::max(int(wanted), 1);
    };
    return {texels(0, width), texels(1, height)};
}

// The slab's values over the pane into the lower-left size texels of the
// offscreen image. The caller's framebuffers, viewport and scissor test are
// left as they were (making the image's framebuffer binds it). False, drawing
// nothing, when the image cannot be made.
bool VLRendererMPR::drawSlabImage(const VLPaneDraw &pane, const QSize &size)
{
    GLint drawFramebuffer = 0, readFramebuffer = 0, viewport[4] = {};
    gl_->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    gl_->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    gl_->glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean scissor = gl_->glIsEnabled(GL_SCISSOR_TEST);
    const bool made = ensureSlabTarget(size);
    if (made) {
        gl_->glDisable(GL_SCISSOR_TEST);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, slabTarget_->handle());
        gl_->glViewport(0, 0, size.width(), size.height());
        slabValueProgram_->bind();
        setSlabUniforms(valueLocations_, pane);
        drawQuad(*slabValueProgram_, GL_TEXTURE_3D, texture_);
    }
    gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    gl_->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor)
        gl_->glEnable(GL_SCISSOR_TEST);
    return made;
}

// An offscreen image of at least size texels, one float a texel, filtered
// linearly; grown when a pane needs more. False when this GPU cannot render
// into one (the panes are then drawn directly).
bool VLRendererMPR::ensureSlabTarget(const QSize &size)
{
    if (slabTarget_ && slabTarget_->width() >= size.width() && slabTarget_->height() >= size.height())
        return true;
    if (slabTargetFailed_)
        return false;
    const QSize grown = slabTarget_ ? size.expandedTo(slabTarget_->size()) : size;
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    format.setInternalTextureFormat(GL_R32F);
    slabTarget_ = std::make_unique<QOpenGLFramebufferObject>(grown, format);
    if (!slabTarget_->isValid()) {
        vlLog("The MPR slab image of %d x %d cannot be made; slabs are drawn directly.", grown.width(),
              grown.height());
        slabTarget_.reset();
        slabTargetFailed_ = true;
        return false;
    }
    gl_->glBindTexture(GL_TEXTURE_2D, slabTarget_->texture());
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// The slab image filtered up to the pane's viewport (set by the caller) and windowed.
void VLRendererMPR::drawFromSlabImage(const VLPaneDraw &pane, const QSize &size, const Window &window)
{
    slabImageProgram_->bind();
    gl_->glUniformMatrix4fv(imageTextureFromPaneLocation_, 1, GL_FALSE, glm::value_ptr(pane.textureFromPane));
    gl_->glUniform3i(imageWindowLocation_, window.level, window.width, window.photometric);
    gl_->glUniform4f(imageExtentLocation_, float(size.width()), float(size.height()), float(slabTarget_->width()),
                     float(slabTarget_->height()));
    drawQuad(*slabImageProgram_, GL_TEXTURE_2D, slabTarget_->texture());
}

// Whether the volume can be drawn now, with the pipeline built and the
// texture on the GPU; problem_ says why not.
bool VLRendererMPR::canDraw()
{
    if (!volume_) {
        problem_ = "There is no volume to reformat.";
        return false;
    }
    // The texture holds one grey sample a voxel; four-byte colour voxels
    // would be read as garbage.
    if (colourSamples_) {
        problem_ = "MPR is not available for colour (RGB) volumes.";
        return false;
    }
    if (!ensurePipeline() || !ensureTexture())
        return false;
    problem_.clear();
    return true;
}

void VLRendererMPR::setUniforms(bool thin, const VLPaneDraw &pane, const Window &window)
{
    const float *matrix = glm::value_ptr(pane.textureFromPane);
    if (thin) {
        gl_->glUniformMatrix4fv(thinTextureFromPaneLocation_, 1, GL_FALSE, matrix);
        gl_->glUniform3i(thinWindowLocation_, window.level, window.width, window.photometric);
        return;
    }
    setSlabUniforms(slabLocations_, pane);
    gl_->glUniform3i(windowLocation_, window.level, window.width, window.photometric);
}

VLRendererMPR::SlabLocations VLRendererMPR::slabLocationsOf(unsigned program) const
{
    SlabLocations locations;
    locations.textureFromPane = gl_->glGetUniformLocation(program, "textureFromPane");
    locations.slabStep = gl_->glGetUniformLocation(program, "slabStep");
    locations.slabSamples = gl_->glGetUniformLocation(program, "slabSamples");
    locations.slabMode = gl_->glGetUniformLocation(program, "slabMode");
    return locations;
}

void VLRendererMPR::setSlabUniforms(const SlabLocations &locations, const VLPaneDraw &pane)
{
    gl_->glUniformMatrix4fv(locations.textureFromPane, 1, GL_FALSE, glm::value_ptr(pane.textureFromPane));
    gl_->glUniform3fv(locations.slabStep, 1, glm::value_ptr(pane.slabStep));
    gl_->glUniform1i(locations.slabSamples, std::min(pane.slabSamples, maxSlabSamples));
    gl_->glUniform1i(locations.slabMode, int32_t(pane.slabMode));
}

bool VLRendererMPR::ensureTexture()
{
    if (uploaded_)
        return true;
    // A volume past this GPU's texture side or budget is drawn from a
    // reduced copy, made as it is uploaded.
    const VLTextureFit fitted =
        VLTextureFit::fit(volume_, maxTextureSize_, VLVolumeTexture::budgetBytes(), "reformatted");
    if (!fitted.drawn) {
        // Every frame asks again; the log hears it once.
        if (fitted.problem != problem_)
            vlLog("%s", fitted.problem.c_str());
        problem_ = fitted.problem;
        return false;
    }
    if (!fitted.notice.empty() && fitted.notice != notice_)
        vlLog("%s", fitted.notice.c_str());
    notice_ = fitted.notice;
    VLVolumeTexture::upload(*gl_, texture_, fitted);
    ++textureUploads_;
    uploaded_ = true;
    return true;
}

bool VLRendererMPR::ensurePipeline()
{
    if (program_)
        return true;
    if (pipelineFailed_) {
        problem_ = "The MPR pipeline cannot be built (the log says why).";
        return false;
    }
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context)
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    if (!gl_) {
        problem_ = "OpenGL 3.3 core is not available.";
        return false;
    }
    if (!buildPrograms()) {
        pipelineFailed_ = true;
        gl_ = nullptr;
        return false;
    }
    // The quad comes from the vertex index; core profile still wants an array bound.
    gl_->glGenVertexArrays(1, &vertexArray_);
    makeTexture();
    // A new context has no volume yet, whatever the last one had.
    uploaded_ = false;
    return true;
}

// The volume's texture object, filtered linearly and clamped to its edge
// voxels, and the largest side this GPU takes.
void VLRendererMPR::makeTexture() { texture_ = VLVolumeTexture::make(*gl_, maxTextureSize_); }

// The slab and thin-plane programs with their uniform locations; problem_
// says why when either fails.
bool VLRendererMPR::buildPrograms()
{
    QString log;
    program_ = VLShaderLibrary::makeProgram(QStringLiteral("vertexShaderMPR"), QStringLiteral("fragmentShaderMPR"), &log);
    if (program_)
        thinProgram_ = VLShaderLibrary::makeProgram(QStringLiteral("vertexShaderMPR"),
                                                    QStringLiteral("fragmentShaderMPR"), &log,
                                                    {QStringLiteral("THIN_PLANE")});
    if (!program_ || !thinProgram_ || !buildImagePrograms(&log)) {
        program_.reset();
        problem_ = "The MPR pipeline cannot be built: " + log.toStdString();
        vlLog("%s", problem_.c_str());
        return false;
    }
    slabLocations_ = slabLocationsOf(program_->programId());
    windowLocation_ = gl_->glGetUniformLocation(program_->programId(), "window");
    const GLuint thinId = thinProgram_->programId();
    thinTextureFromPaneLocation_ = gl_->glGetUniformLocation(thinId, "textureFromPane");
    thinWindowLocation_ = gl_->glGetUniformLocation(thinId, "window");
    for (QOpenGLShaderProgram *program : {program_.get(), thinProgram_.get(), slabValueProgram_.get()}) {
        program->bind();
        program->setUniformValue("volume", 0);
        program->release();
    }
    return true;
}

// The two programs of slabs drawn through an offscreen image, with their
// uniform locations; log says why when either fails.
bool VLRendererMPR::buildImagePrograms(QString *log)
{
    slabValueProgram_ = VLShaderLibrary::makeProgram(QStringLiteral("vertexShaderMPR"),
                                                     QStringLiteral("fragmentShaderMPR"), log,
                                                     {QStringLiteral("SLAB_VALUE")});
    if (slabValueProgram_)
        slabImageProgram_ = VLShaderLibrary::makeProgram(QStringLiteral("vertexShaderMPR"),
                                                         QStringLiteral("fragmentShaderMPRImage"), log,
                                                         {QStringLiteral("SLAB_IMAGE")});
    if (!slabValueProgram_ || !slabImageProgram_) {
        slabValueProgram_.reset();
        return false;
    }
    valueLocations_ = slabLocationsOf(slabValueProgram_->programId());
    const GLuint imageId = slabImageProgram_->programId();
    imageTextureFromPaneLocation_ = gl_->glGetUniformLocation(imageId, "textureFromPane");
    imageWindowLocation_ = gl_->glGetUniformLocation(imageId, "window");
    imageExtentLocation_ = gl_->glGetUniformLocation(imageId, "imageExtent");
    slabImageProgram_->bind();
    slabImageProgram_->setUniformValue("slabImage", 0);
    slabImageProgram_->release();
    return true;
}

void VLRendererMPR::releaseGL()
{
    overlays_.releaseGL();
    if (gl_) {
        gl_->glDeleteTextures(1, &texture_);
        gl_->glDeleteVertexArrays(1, &vertexArray_);
    }
    texture_ = vertexArray_ = 0;
    program_.reset();
    thinProgram_.reset();
    slabValueProgram_.reset();
    slabImageProgram_.reset();
    slabTarget_.reset();
    slabTargetFailed_ = false;
    gl_ = nullptr;
    pipelineFailed_ = false;
    uploaded_ = false;
}
