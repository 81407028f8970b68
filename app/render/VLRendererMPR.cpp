#include "VLRendererMPR.h"

#include "VLLog.h"
#include "VLShaderLibrary.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace {

// A slab longer than this many samples is cut to it: a runaway count from a
// caller would otherwise stall the GPU for seconds on every frame.
constexpr int32_t maxSlabSamples = 2048;

// Bytes of the volume's samples, or 0 when its buffer does not hold them all
// or a side does not fit a GL size.
uint64_t volumeBytes(const VLData &volume)
{
    const uint64_t w = volume.width(), h = volume.height(), d = volume.depth();
    const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
    if (!volume.data() || w == 0 || h == 0 || d == 0 || w > limit || h > limit || d > limit)
        return 0;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(w * h, d * 2, &bytes) || bytes > volume.data()->size())
        return 0;
    return bytes;
}

// Why the GPU cannot take the volume as one 3D texture; empty when it can.
std::string textureProblem(const VLData &volume, int maxSize)
{
    const uint64_t largest = std::max({volume.width(), volume.height(), volume.depth()});
    char text[192];
    if (largest > uint64_t(std::max(maxSize, 0))) {
        std::snprintf(text, sizeof text,
                      "The volume of %" PRIu64 " x %" PRIu64 " x %" PRIu64
                      " samples cannot be reformatted: this GPU takes at most %d a side.",
                      volume.width(), volume.height(), volume.depth(), maxSize);
        return text;
    }
    if (volumeBytes(volume) == 0) {
        std::snprintf(text, sizeof text,
                      "The volume cannot be reformatted: %" PRIu64 " x %" PRIu64 " x %" PRIu64
                      " samples in a buffer of %zu bytes.",
                      volume.width(), volume.height(), volume.depth(), volume.data() ? volume.data()->size() : 0);
        return text;
    }
    return {};
}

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
    gl_->glViewport(x, y, width, height);
    gl_->glDisable(GL_BLEND);
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_CULL_FACE);
    const bool thin = pane.slabSamples <= 1;
    QOpenGLShaderProgram &program = thin ? *thinProgram_ : *program_;
    program.bind();
    setUniforms(thin, pane, window);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_3D, texture_);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    program.release();
    return true;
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
    gl_->glUniformMatrix4fv(textureFromPaneLocation_, 1, GL_FALSE, matrix);
    gl_->glUniform3fv(slabStepLocation_, 1, glm::value_ptr(pane.slabStep));
    gl_->glUniform1i(slabSamplesLocation_, std::min(pane.slabSamples, maxSlabSamples));
    gl_->glUniform1i(slabModeLocation_, int32_t(pane.slabMode));
    gl_->glUniform3i(windowLocation_, window.level, window.width, window.photometric);
}

bool VLRendererMPR::ensureTexture()
{
    if (uploaded_)
        return true;
    std::string problem = textureProblem(*volume_, maxTextureSize_);
    if (!problem.empty()) {
        // Every frame asks again; the log hears it once.
        if (problem != problem_)
            vlLog("%s", problem.c_str());
        problem_ = std::move(problem);
        return false;
    }
    gl_->glBindTexture(GL_TEXTURE_3D, texture_);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_->glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    // Normalised 16-bit samples (sample / 32767), filtered by the sampler:
    // the software rasteriser reads these far faster than an integer texture.
    gl_->glTexImage3D(GL_TEXTURE_3D, 0, GL_R16_SNORM, GLsizei(volume_->width()), GLsizei(volume_->height()),
                      GLsizei(volume_->depth()), 0, GL_RED, GL_SHORT, volume_->data()->data());
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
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
void VLRendererMPR::makeTexture()
{
    gl_->glGenTextures(1, &texture_);
    gl_->glBindTexture(GL_TEXTURE_3D, texture_);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl_->glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    gl_->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxTextureSize_);
}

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
    if (!program_ || !thinProgram_) {
        program_.reset();
        problem_ = "The MPR pipeline cannot be built: " + log.toStdString();
        vlLog("%s", problem_.c_str());
        return false;
    }
    const GLuint id = program_->programId();
    textureFromPaneLocation_ = gl_->glGetUniformLocation(id, "textureFromPane");
    slabStepLocation_ = gl_->glGetUniformLocation(id, "slabStep");
    slabSamplesLocation_ = gl_->glGetUniformLocation(id, "slabSamples");
    slabModeLocation_ = gl_->glGetUniformLocation(id, "slabMode");
    windowLocation_ = gl_->glGetUniformLocation(id, "window");
    const GLuint thinId = thinProgram_->programId();
    thinTextureFromPaneLocation_ = gl_->glGetUniformLocation(thinId, "textureFromPane");
    thinWindowLocation_ = gl_->glGetUniformLocation(thinId, "window");
    for (QOpenGLShaderProgram *program : {program_.get(), thinProgram_.get()}) {
        program->bind();
        program->setUniformValue("volume", 0);
        program->release();
    }
    return true;
}

void VLRendererMPR::releaseGL()
{
    if (gl_) {
        gl_->glDeleteTextures(1, &texture_);
        gl_->glDeleteVertexArrays(1, &vertexArray_);
    }
    texture_ = vertexArray_ = 0;
    program_.reset();
    thinProgram_.reset();
    gl_ = nullptr;
    pipelineFailed_ = false;
    uploaded_ = false;
}
