#include "VLRenderer3D.h"

#include "VLTextureFit.h"
#include "VLVolumeTexture.h"

#include "VLColourTable.h"
#include "VLGeometry.h"
#include "VLLog.h"
#include "VLMTKView.h"
#include "VLPresetLibrary.h"
#include "VLShaderLibrary.h"
#include "VLVertexArray.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <vector>

namespace {

constexpr GLuint uniformsBinding = 0;

bool moving(const VLMouseDeltas &deltas)
{
    return deltas.deltaX != 0 || deltas.deltaY != 0 || deltas.zoom != 0 || deltas.rdragX != 0 ||
           deltas.rdragY != 0;
}

// The first system's colour table as a preset: its entries as points over the
// window the 3D view opens with, opacity per voxel read as per millimetre.
VLTransferFunction tablePreset(uint8_t clutmode)
{
    VLTransferFunction preset;
    preset.name = clutmode == 1 ? "bw" : "default";
    preset.level = double(VLFrameState3D::volumeLevel);
    preset.width = double(VLFrameState3D::volumeWidth);
    const VLColourTable::Table &table = VLColourTable::table(clutmode);
    for (int i = 0; i < VLColourTable::entries; ++i) {
        const double value = preset.level - preset.width / 2 + preset.width * i / (VLColourTable::entries - 1);
        preset.colours.push_back({value, glm::vec3(table[size_t(i)])});
        preset.opacities.push_back({value, table[size_t(i)].a});
    }
    return preset;
}

} // namespace

namespace {

const VLPresetLibrary &presetLibrary()
{
    static const VLPresetLibrary library;
    return library;
}

} // namespace

bool VLRenderer3D::hasPreset(const QString &name)
{
    return presetLibrary().preset(name).has_value();
}

VLTransferFunction VLRenderer3D::builtInPreset(const QString &name)
{
    const VLPresetLibrary &library = presetLibrary();
    if (std::optional<VLTransferFunction> preset = library.preset(name))
        return *preset;
    return tablePreset(name == QLatin1String("bw") ? 1 : 0);
}

VLRenderer3D::VLRenderer3D(VLMTKView *view, std::shared_ptr<const VLData> initial, QObject *parent)
    : VLMTKViewDelegate(parent), state_(std::move(initial))
{
    if (view)
        view->installEventFilter(this);
    gridVolume_ = drawnVolume_ = state_.vdata;
    // The preset only: the window stays the one the renderer starts with.
    const int64_t wl = state_.wl, ww = state_.ww;
    state_.takePreset(builtInPreset(QStringLiteral("default")));
    state_.wl = wl;
    state_.ww = ww;
}

VLRenderer3D::~VLRenderer3D() = default;

void VLRenderer3D::drawableSizeWillChange(VLMTKView *, QSizeF size)
{
    state_.drawableSizeWillChange(size.width(), size.height());
    redraw();
}

void VLRenderer3D::drawInMTKView(VLMTKView *view)
{
    const VLMouseDeltas deltas = spin_.frameDeltas(view ? view->deltas() : VLMouseDeltas{});
    // A release at rest ends the drag with a full frame, whatever the button
    // state the platform still reports.
    const bool settle = spin_.takeFullFrameRequest();
    const bool spinning = spin_.spinning();
    const bool spinFull = spinning && spin_.fullQualitySpinFrame(state_.targetFrameMs);
    // Mouse movement in a frame means a drag or the wheel: that frame is
    // reduced, and so is a frame without movement while a button is still
    // held (mouse events and frames do not come in step, so a drag has such
    // frames); the first frame after that is full. A spin is drawn full once
    // the frame budget allows it.
    const bool held = !settle && lastFrameReduced_ && QGuiApplication::mouseButtons() != Qt::NoButton;
    const bool wasInteractive = state_.interactive;
    state_.interactive = wasInteractive || (moving(deltas) && !spinFull) || held;
    QElapsedTimer clock;
    clock.start();
    drawFrame(deltas);
    state_.interactive = wasInteractive;
    // Reduced frames are timed anyway; a full one only while spinning, when
    // the wait for it decides the next frame's quality.
    if (lastFrameReduced_) {
        spin_.frameTook(lastReducedMs_, reducedScale_, VLFrameState3D::interactiveStepFactor);
    } else if (spinning && gl_) {
        gl_->glFinish();
        spin_.frameTook(double(clock.nsecsElapsed()) / 1.0e6);
    }
    if (lastFrameReduced_ && !wasInteractive)
        dirty_ = true;
    emit frameDrawn();
}

bool VLRenderer3D::needsFrame(const VLMouseDeltas &deltas) const
{
    return dirty_ || moving(spin_.frameDeltas(deltas));
}

bool VLRenderer3D::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const uint64_t ms = mouse->timestamp();
        // The click that activates the window never reaches the view: nor
        // does it start a drag here.
        const auto *widget = qobject_cast<const QWidget *>(watched);
        const bool active = !widget || widget->isActiveWindow();
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && active) {
            spin_.pressed(ms);
            lastPointer_ = mouse->position();
        } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
            const QPointF movement = mouse->position() - lastPointer_;
            lastPointer_ = mouse->position();
            spin_.moved(ms, movement.x(), movement.y());
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            if (!spin_.released(ms))
                redraw();
        }
    }
    return VLMTKViewDelegate::eventFilter(watched, event);
}

bool VLRenderer3D::showPatientView(VLPatientView view)
{
    const std::shared_ptr<const VLData> volume = drawnVolume_;
    if (!volume || !volume->hasPatientOrientation())
        return false;
    const std::optional<VLCameraPose> pose = VLPatientViews::pose(view, volume->direction());
    if (!pose)
        return false;
    state_.xrot = state_.yrot = 0.0f;
    setPose(*pose);
    return true;
}

void VLRenderer3D::takeLook(const VLRenderer3D &look)
{
    setClutmode(look.clutmode());
    setPreset(look.preset());
    setBlend(look.blend());
    setShading(look.shading());
    setWl(look.wl());
    setWw(look.ww());
    setXrot(look.xrot());
    setYrot(look.yrot());
    setZrot(look.zrot());
    setZoom(look.zoom());
    setPose(look.pose());
    setXceptBtm(look.xceptBtm());
    setXcept(look.xcept());
    setYceptBtm(look.yceptBtm());
    setYcept(look.ycept());
    setZceptBtm(look.zceptBtm());
    setZcept(look.zcept());
}

void VLRenderer3D::setTile(std::optional<glm::vec4> tile)
{
    state_.tile = tile;
    redraw();
}

void VLRenderer3D::setPose(const VLCameraPose &pose)
{
    spin_.stop();
    state_.pose = pose;
    redraw();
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
    lastFrameReduced_ = false;
    if (!ensurePipeline())
        return;
    const bool drawable = hasPicture && ensureTexture();
    if (drawable && state_.interactive)
        drawReduced();
    else
        DrawA(drawable, state_.stepMm());
}

// One frame at the interactive fraction of the viewport into a texture, then
// scaled up into the framebuffer and viewport bound when the frame began.
void VLRenderer3D::drawReduced()
{
    GLint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    gl_->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    gl_->glGetIntegerv(GL_VIEWPORT, viewport);
    const std::array<uint32_t, 2> pixels = state_.interactiveSize();
    const QSize reducedSize{int(pixels[0]), int(pixels[1])};
    if (!reduced_ || reduced_->size() != reducedSize)
        reduced_ = std::make_unique<QOpenGLFramebufferObject>(reducedSize);
    QElapsedTimer clock;
    clock.start();
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, reduced_->handle());
    gl_->glViewport(0, 0, reducedSize.width(), reducedSize.height());
    DrawA(true, state_.stepMm() * VLFrameState3D::interactiveStepFactor);
    gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, reduced_->handle());
    gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
    gl_->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl_->glBlitFramebuffer(0, 0, reducedSize.width(), reducedSize.height(), viewport[0], viewport[1],
                           viewport[0] + viewport[2], viewport[1] + viewport[3], GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl_->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    // The software rasteriser draws when the frame is flushed: only a finished
    // frame tells how long it took.
    gl_->glFinish();
    lastReducedMs_ = double(clock.nsecsElapsed()) / 1.0e6;
    reducedScale_ = state_.interactiveScale;
    state_.interactiveFrameTook(lastReducedMs_);
    lastFrameReduced_ = true;
}

void VLRenderer3D::updateTransfer(double stepMm)
{
    const VLTransferFunction windowed = state_.windowedPreset();
    updateBricks(windowed);
    if (transferFor_ && *transferFor_ == windowed && transferStep_ == stepMm)
        return;
    const VLFrameState3D::TransferTable table = state_.transferTable(stepMm);
    gl_->glBindTexture(GL_TEXTURE_2D, transfer_);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, GLsizei(table.entries.size()), 1, 0, GL_RGBA, GL_FLOAT,
                      table.entries.data());
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    transferFor_ = windowed;
    transferStep_ = stepMm;
    transferLow_ = table.low;
    transferHigh_ = table.high;
}

// The skip decision per brick, made again only when the volume, the window or
// the preset changed.
void VLRenderer3D::updateBricks(const VLTransferFunction &windowed)
{
    if (gridStale_) {
        gridStale_ = false;
        bricksFor_.reset();
        grid_ = gridVolume_ ? VLBrickGrid::build(*gridVolume_) : VLBrickGrid();
        gridVolume_.reset();
    }
    bricksReady_ = !grid_.empty();
    if (!bricksReady_ || (bricksFor_ && bricksFor_->colours == windowed.colours &&
                          bricksFor_->opacities == windowed.opacities))
        return;
    const double stepMm = state_.stepMm();
    const std::vector<uint8_t> occupancy = grid_.codes([&windowed, stepMm](double low, double high) {
        return VLBrickGrid::stepCode(windowed.maxOpacityBetween(low, high), stepMm);
    });
    const glm::u64vec3 count = grid_.bricks();
    gl_->glBindTexture(GL_TEXTURE_3D, bricks_);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_->glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, GLsizei(count.x), GLsizei(count.y), GLsizei(count.z), 0, GL_RED,
                      GL_UNSIGNED_BYTE, occupancy.data());
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    bricksFor_ = windowed;
}

void VLRenderer3D::setUniforms(double stepMm)
{
    // The nearest table entry of a sample s = texture value × 32767, as one
    // multiply-add: (s − low) / (high − low) × (n − 1) + 0.5, rounded down.
    const double scale = double(VLFrameState3D::transferEntries - 1) / (transferHigh_ - transferLow_);
    gl_->glUniform2i(locations_.wlww, state_.wlww[0], state_.wlww[1]);
    gl_->glUniform2f(locations_.transferMap, float(32767.0 * scale), float(0.5 - transferLow_ * scale));
    gl_->glUniform1i(locations_.blendMode, int(state_.blend));
    gl_->glUniform1i(locations_.skipping, bricksReady_ ? 1 : 0);
    const auto brick = float(VLBrickGrid::brickSize);
    gl_->glUniform3f(locations_.brickExtent, brick / float(state_.width), brick / float(state_.height),
                     brick / float(state_.depth));
    const VLShading &shading = state_.preset.shading;
    gl_->glUniform1i(locations_.shadingOn, state_.shading ? 1 : 0);
    gl_->glUniform4f(locations_.lighting, shading.ambient, shading.diffuse, shading.specular, shading.shininess);
    const glm::dvec3 extent = state_.spacing * glm::dvec3(state_.width, state_.height, state_.depth);
    gl_->glUniform3f(locations_.extentMm, float(extent.x), float(extent.y), float(extent.z));
    gl_->glUniform1f(locations_.stepMm, float(stepMm));
}

void VLRenderer3D::DrawA(bool drawable, double stepMm)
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

    updateTransfer(stepMm);
    pipelineState_->bind();
    setUniforms(stepMm);
    gl_->glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_);
    gl_->glBufferData(GL_UNIFORM_BUFFER, sizeof(Uniforms), &state_.uniforms, GL_STREAM_DRAW);
    gl_->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl_->glBindBufferBase(GL_UNIFORM_BUFFER, uniformsBinding, uniformBuffer_);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_3D, texture_);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, transfer_);
    gl_->glActiveTexture(GL_TEXTURE2);
    gl_->glBindTexture(GL_TEXTURE_3D, bricks_);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glDrawArrays(GL_TRIANGLES, 0, 36);
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    gl_->glActiveTexture(GL_TEXTURE1);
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
    // A volume past this GPU's texture side or budget is drawn from a
    // reduced copy, made as it is uploaded; one the GPU cannot take at all
    // would leave the view black without a word.
    const VLTextureFit fitted = VLTextureFit::fit(drawnVolume_, max3DTextureSize_, VLVolumeTexture::budgetBytes(),
                                                  "shown in 3D");
    if (!fitted.drawn) {
        vlWarn("%s", fitted.problem.c_str());
        emit drawingProblem(QString::fromStdString(fitted.problem));
        return false;
    }
    if (!fitted.notice.empty()) {
        vlLog("%s", fitted.notice.c_str());
        emit drawingProblem(QString::fromStdString(fitted.notice));
    }
    VLVolumeTexture::upload(*gl_, texture_, fitted);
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
        vlWarn("The 3D pipeline cannot be built: %s", gl_ ? qPrintable(log) : "OpenGL 3.3 core is not available");
        gl_ = nullptr;
        return false;
    }
    const GLuint program = pipelineState_->programId();
    gl_->glUniformBlockBinding(program, gl_->glGetUniformBlockIndex(program, "Uniforms"), uniformsBinding);
    pipelineState_->bind();
    pipelineState_->setUniformValue("volume", 0);
    pipelineState_->setUniformValue("transfer", 1);
    pipelineState_->setUniformValue("bricks", 2);
    pipelineState_->release();
    locations_.wlww = pipelineState_->uniformLocation("wlww");
    locations_.transferMap = pipelineState_->uniformLocation("transferMap");
    locations_.blendMode = pipelineState_->uniformLocation("blendMode");
    locations_.skipping = pipelineState_->uniformLocation("skipping");
    locations_.brickExtent = pipelineState_->uniformLocation("brickExtent");
    locations_.shadingOn = pipelineState_->uniformLocation("shadingOn");
    locations_.lighting = pipelineState_->uniformLocation("lighting");
    locations_.extentMm = pipelineState_->uniformLocation("extentMm");
    locations_.stepMm = pipelineState_->uniformLocation("stepMm");

    const auto &cube = VLGeometry::cube();
    VLVertexArray::upload(*gl_, cube.data(), sizeof(cube), sizeof(Vertex3D), 4, offsetof(Vertex3D, texCoord),
                          vertexArray_, vertices_);

    gl_->glGenBuffers(1, &uniformBuffer_);

    makeTextures();
    return true;
}

void VLRenderer3D::makeTextures()
{
    // Trilinear sampling: smooth surfaces for about a tenth more time per frame
    // than nearest samples on the software rasteriser.
    texture_ = VLVolumeTexture::make(*gl_, max3DTextureSize_);
    // A new context has no volume yet, whatever the last one had.
    textureStale_ = true;

    // Both the transfer table (fine enough at 1024 entries) and the brick
    // texture are read texel by texel: cheaper than filtering on a software
    // rasteriser.
    gl_->glGenTextures(1, &transfer_);
    gl_->glBindTexture(GL_TEXTURE_2D, transfer_);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    transferFor_.reset();

    gl_->glGenTextures(1, &bricks_);
    gl_->glBindTexture(GL_TEXTURE_3D, bricks_);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    const uint8_t visible = 255; // until a brick grid says otherwise, nothing is skipped
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_->glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, 1, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &visible);
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    bricksFor_.reset();
}

void VLRenderer3D::releaseGL()
{
    if (gl_) {
        gl_->glDeleteTextures(1, &texture_);
        gl_->glDeleteTextures(1, &transfer_);
        gl_->glDeleteTextures(1, &bricks_);
        gl_->glDeleteBuffers(1, &vertices_);
        gl_->glDeleteBuffers(1, &uniformBuffer_);
        gl_->glDeleteVertexArrays(1, &vertexArray_);
    }
    reduced_.reset();
    texture_ = transfer_ = bricks_ = vertices_ = uniformBuffer_ = vertexArray_ = 0;
    pipelineState_.reset();
    gl_ = nullptr;
    pipelineFailed_ = false;
    textureStale_ = true;
    textureReady_ = false;
}

void VLRenderer3D::updateVolumeDataWithVLData(const VLData &volume)
{
    spin_.stop();
    state_.updateVolumeDataWithVLData(volume);
    const int64_t wl = state_.wl, ww = state_.ww;
    state_.takePreset(builtInPreset(QStringLiteral("default")));
    state_.wl = wl;
    state_.ww = ww;
    textureStale_ = true;
    gridStale_ = true;
    gridVolume_ = drawnVolume_ = std::make_shared<const VLData>(volume); // shares the samples
    redraw();
}

void VLRenderer3D::redraw()
{
    dirty_ = true;
    emit displayNeeded();
}

template <typename T>
void VLRenderer3D::setField(T &field, T value)
{
    field = value;
    redraw();
}

void VLRenderer3D::setWl(qint64 value)
{
    state_.wl = value;
    emit wlChanged(value);
    redraw();
}

void VLRenderer3D::setWw(qint64 value)
{
    state_.ww = value;
    emit wwChanged(value);
    redraw();
}

void VLRenderer3D::setZoom(float value) { setField(state_.zoom, value); }
void VLRenderer3D::setXrot(float value) { setField(state_.xrot, value); }
void VLRenderer3D::setYrot(float value) { setField(state_.yrot, value); }
void VLRenderer3D::setZrot(float value) { setField(state_.zrot, value); }
// The colour tables are the presets "default" and "bw"; choosing one keeps the window.
void VLRenderer3D::setClutmode(qint64 value)
{
    const VLTransferFunction preset = builtInPreset(value == 1 ? QStringLiteral("bw") : QStringLiteral("default"));
    const int64_t wl = state_.wl, ww = state_.ww;
    state_.takePreset(preset);
    state_.wl = wl;
    state_.ww = ww;
    setField<int64_t>(state_.clutmode, value);
}

void VLRenderer3D::setPreset(const VLTransferFunction &preset)
{
    state_.takePreset(preset);
    emit wlChanged(state_.wl);
    emit wwChanged(state_.ww);
    redraw();
}

void VLRenderer3D::setBlend(VLBlendMode mode) { setField(state_.blend, mode); }
void VLRenderer3D::setShading(bool enabled) { setField(state_.shading, enabled); }
void VLRenderer3D::setTargetFrameMs(double milliseconds) { state_.targetFrameMs = milliseconds; }

void VLRenderer3D::setInteractive(bool dragging)
{
    const bool ended = state_.interactive && !dragging;
    state_.interactive = dragging;
    if (ended) {
        dirty_ = true;
        emit displayNeeded();
    }
}
void VLRenderer3D::setXcept(float value) { setField(state_.xcept, value); }
void VLRenderer3D::setXceptBtm(float value) { setField(state_.xceptBtm, value); }
void VLRenderer3D::setYcept(float value) { setField(state_.ycept, value); }
void VLRenderer3D::setYceptBtm(float value) { setField(state_.yceptBtm, value); }
void VLRenderer3D::setZcept(float value) { setField(state_.zcept, value); }
void VLRenderer3D::setZceptBtm(float value) { setField(state_.zceptBtm, value); }
void VLRenderer3D::setVdata(std::shared_ptr<const VLData> value) { setField(state_.vdata, std::move(value)); }
