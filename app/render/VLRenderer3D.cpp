#include "VLRenderer3D.h"

#include "VLColourTable.h"
#include "VLGeometry.h"
#include "VLLog.h"
#include "VLMTKView.h"
#include "VLShaderLibrary.h"
#include "VLVertexArray.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <vector>

namespace {

constexpr GLuint uniformsBinding = 0;

} // namespace

VLRenderer3D::VLRenderer3D(VLMTKView *, std::shared_ptr<const VLData> initial, QObject *parent)
    : VLMTKViewDelegate(parent), state_(std::move(initial))
{
}

VLRenderer3D::~VLRenderer3D() = default;

void VLRenderer3D::drawableSizeWillChange(VLMTKView *, QSizeF size)
{
    state_.drawableSizeWillChange(size.width(), size.height());
    dirty_ = true;
    emit displayNeeded();
}

void VLRenderer3D::drawInMTKView(VLMTKView *view)
{
    drawFrame(view ? view->deltas() : VLMouseDeltas{});
}

bool VLRenderer3D::needsFrame(const VLMouseDeltas &deltas) const
{
    return dirty_ || deltas.deltaX != 0 || deltas.deltaY != 0 || deltas.zoom != 0 || deltas.rdragX != 0 ||
           deltas.rdragY != 0;
}

void VLRenderer3D::drawFrame(const VLMouseDeltas &deltas)
{
    // The frame reports width and level as its setters would; its own writes
    // do not count as changes from outside.
    state_.ww = VLFrameState3D::widthAfter(state_.ww, deltas);
    emit wwChanged(state_.ww);
    state_.wl = VLFrameState3D::levelAfter(state_.wl, deltas);
    emit wlChanged(state_.wl);
    state_.applyMotion(deltas);
    const bool hasPicture = state_.updateUniforms();
    dirty_ = false;
    if (ensurePipeline())
        DrawA(hasPicture && ensureTexture());
}

void VLRenderer3D::DrawA(bool drawable)
{
    gl_->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    if (!drawable)
        return;
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_CULL_FACE);
    gl_->glEnable(GL_BLEND);
    gl_->glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl_->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    pipelineState_->bind();
    gl_->glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_);
    gl_->glBufferData(GL_UNIFORM_BUFFER, sizeof(Uniforms), &state_.uniforms, GL_STREAM_DRAW);
    gl_->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl_->glBindBufferBase(GL_UNIFORM_BUFFER, uniformsBinding, uniformBuffer_);
    gl_->glUniform2i(gl_->glGetUniformLocation(pipelineState_->programId(), "wlww"), state_.wlww[0],
                     state_.wlww[1]);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_3D, texture_);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, colourTables_);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glDrawArrays(GL_TRIANGLES, 0, 36);
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    pipelineState_->release();

    // Blending leaves the drawable's alpha below 1 where rays were partly
    // opaque; the window is opaque, so the stored alpha goes back to 1 and
    // whoever composites or reads the picture sees what is shown.
    gl_->glDisable(GL_BLEND);
    gl_->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

bool VLRenderer3D::ensureTexture()
{
    if (!textureStale_)
        return textureReady_;
    textureStale_ = false;
    textureReady_ = false;
    // A volume the GPU cannot take would leave the view black without a word.
    const std::string tooLarge = state_.textureProblem(max3DTextureSize_);
    if (!tooLarge.empty()) {
        vlLog("%s", tooLarge.c_str());
        emit drawingProblem(QString::fromStdString(tooLarge));
        return false;
    }
    const uint64_t bytes = state_.volumeBytes();
    if (bytes == 0) {
        vlLog("The volume cannot be shown in 3D: %llu x %llu x %llu samples in a buffer of %zu bytes.",
              static_cast<unsigned long long>(state_.width), static_cast<unsigned long long>(state_.height),
              static_cast<unsigned long long>(state_.depth), state_.data ? state_.data->size() : size_t(0));
        return false;
    }
    gl_->glBindTexture(GL_TEXTURE_3D, texture_);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_->glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    // A normalised 16-bit texture (sample / 32767): the software rasteriser
    // samples it far faster than an integer texture and can filter it.
    gl_->glTexImage3D(GL_TEXTURE_3D, 0, GL_R16_SNORM, GLsizei(state_.width), GLsizei(state_.height),
                      GLsizei(state_.depth), 0, GL_RED, GL_SHORT, state_.data->data());
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    ++textureUploads_;
    textureReady_ = true;
    return true;
}

bool VLRenderer3D::ensurePipeline()
{
    if (pipelineState_)
        return true;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (pipelineFailed_ || !context)
        return false;
    gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    QString log;
    if (gl_)
        pipelineState_ = VLShaderLibrary::makeProgram(QStringLiteral("vertexShader3D"),
                                                      QStringLiteral("fragmentShader3D"), &log);
    if (!pipelineState_) {
        pipelineFailed_ = true;
        vlLog("The 3D pipeline cannot be built: %s", gl_ ? qPrintable(log) : "OpenGL 3.3 core is not available");
        gl_ = nullptr;
        return false;
    }
    const GLuint program = pipelineState_->programId();
    gl_->glUniformBlockBinding(program, gl_->glGetUniformBlockIndex(program, "Uniforms"), uniformsBinding);
    pipelineState_->bind();
    pipelineState_->setUniformValue("volume", 0);
    pipelineState_->setUniformValue("colourTables", 1);
    pipelineState_->release();

    const auto &cube = VLGeometry::cube();
    VLVertexArray::upload(*gl_, cube.data(), sizeof(cube), sizeof(Vertex3D), 4, offsetof(Vertex3D, texCoord),
                          vertexArray_, vertices_);

    gl_->glGenBuffers(1, &uniformBuffer_);

    gl_->glGenTextures(1, &texture_);
    gl_->glBindTexture(GL_TEXTURE_3D, texture_);
    // Trilinear sampling: smooth surfaces for about a tenth more time per frame
    // than nearest samples on the software rasteriser.
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl_->glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    gl_->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3DTextureSize_);
    // A new context has no volume yet, whatever the last one had.
    textureStale_ = true;

    std::vector<glm::vec4> tables;
    for (uint8_t mode = 0; mode < VLColourTable::tables; ++mode) {
        const VLColourTable::Table &table = VLColourTable::table(mode);
        tables.insert(tables.end(), table.begin(), table.end());
    }
    gl_->glGenTextures(1, &colourTables_);
    gl_->glBindTexture(GL_TEXTURE_2D, colourTables_);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, VLColourTable::entries, VLColourTable::tables, 0, GL_RGBA,
                      GL_FLOAT, tables.data());
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void VLRenderer3D::releaseGL()
{
    if (gl_) {
        gl_->glDeleteTextures(1, &texture_);
        gl_->glDeleteTextures(1, &colourTables_);
        gl_->glDeleteBuffers(1, &vertices_);
        gl_->glDeleteBuffers(1, &uniformBuffer_);
        gl_->glDeleteVertexArrays(1, &vertexArray_);
    }
    texture_ = colourTables_ = vertices_ = uniformBuffer_ = vertexArray_ = 0;
    pipelineState_.reset();
    gl_ = nullptr;
    pipelineFailed_ = false;
    textureStale_ = true;
    textureReady_ = false;
}

void VLRenderer3D::updateVolumeDataWithVLData(const VLData &volume)
{
    state_.updateVolumeDataWithVLData(volume);
    textureStale_ = true;
    dirty_ = true;
    emit displayNeeded();
}

template <typename T>
void VLRenderer3D::setField(T &field, T value)
{
    field = value;
    dirty_ = true;
    emit displayNeeded();
}

void VLRenderer3D::setWl(qint64 value)
{
    state_.wl = value;
    emit wlChanged(value);
    dirty_ = true;
    emit displayNeeded();
}

void VLRenderer3D::setWw(qint64 value)
{
    state_.ww = value;
    emit wwChanged(value);
    dirty_ = true;
    emit displayNeeded();
}

void VLRenderer3D::setZoom(float value) { setField(state_.zoom, value); }
void VLRenderer3D::setXrot(float value) { setField(state_.xrot, value); }
void VLRenderer3D::setYrot(float value) { setField(state_.yrot, value); }
void VLRenderer3D::setZrot(float value) { setField(state_.zrot, value); }
void VLRenderer3D::setClutmode(qint64 value) { setField<int64_t>(state_.clutmode, value); }
void VLRenderer3D::setXcept(float value) { setField(state_.xcept, value); }
void VLRenderer3D::setXceptBtm(float value) { setField(state_.xceptBtm, value); }
void VLRenderer3D::setYcept(float value) { setField(state_.ycept, value); }
void VLRenderer3D::setYceptBtm(float value) { setField(state_.yceptBtm, value); }
void VLRenderer3D::setZcept(float value) { setField(state_.zcept, value); }
void VLRenderer3D::setZceptBtm(float value) { setField(state_.zceptBtm, value); }
void VLRenderer3D::setVdata(std::shared_ptr<const VLData> value) { setField(state_.vdata, std::move(value)); }
