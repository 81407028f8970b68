/*
 * Draws the selected slice of a volume as a textured quad, with overlays on top. Setters, which
 * may be called between frames, change state_ under mutex_, mark it dirty and ask for a frame
 * through displayNeeded. drawFrame() takes the lock once to upload the slice, apply the mouse
 * movement and copy what drawing needs into a Frame; it then draws from that copy with the lock
 * released. GL objects are made on the first frame that has a current context and last until
 * releaseGL(), after which the next frame builds them again. Drawing and releasing both need that
 * context current.
 */
#include "VLRenderer2D.h"

#include "VLGeometry.h"
#include "VLLog.h"
#include "VLMTKView.h"
#include "VLShaderLibrary.h"
#include "VLVertexArray.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

// What one frame draws, copied from state_ under the lock. DrawA() reads this and not state_, so a
// setter called meanwhile takes effect in the next frame and cannot mix old and new values in this
// one.
struct VLRenderer2D::Frame {
    // When false, DrawA() clears the view and stops there.
    bool drawable = false;
    std::array<uint32_t, 2> viewportSize{0, 0};
    std::array<int32_t, 2> wlww{0, 0};
    int32_t selectedZ = 0;
    glm::vec4 scale{0.0f};
    int32_t photointerpret = 0;
    glm::vec3 zoomPan{1.0f, 0.0f, 0.0f};
    bool colour = false;
    // What lies over the slice, where the slice lies; overlays only when
    // they changed since the last frame.
    VLPaneMapping pane;
    // Empty when nothing changed; overlayRenderer_ then goes on with the overlays it was last
    // given.
    std::optional<VLViewOverlays> overlays;
};

VLRenderer2D::VLRenderer2D(VLMTKView *, std::shared_ptr<const VLData> initial, QObject *parent)
    : VLMTKViewDelegate(parent), state_(std::move(initial))
{
}

// Deletes none of the textures and buffers held here as plain GL names. releaseGL() does that, and
// has to run first, while the context is current.
VLRenderer2D::~VLRenderer2D() = default;

void VLRenderer2D::drawableSizeWillChange(VLMTKView *, QSizeF size)
{
    {
        std::lock_guard lock(mutex_);
        state_.drawableSizeWillChange(size.width(), size.height());
        dirty_ = true;
    }
    // Emitted after the lock is released, here and in the other setters: a directly connected slot
    // may call a getter, which takes mutex_ itself.
    emit displayNeeded();
}

void VLRenderer2D::drawInMTKView(VLMTKView *view)
{
    drawFrame(view ? view->deltas() : VLMouseDeltas{});
}

// A drag needs a frame even when nothing is dirty, because drawFrame() is what turns the movement
// into a new window width and level.
bool VLRenderer2D::needsFrame(const VLMouseDeltas &deltas) const
{
    std::lock_guard lock(mutex_);
    return dirty_ || deltas.dragX != 0 || deltas.dragY != 0;
}

// Without a pipeline the window still follows the mouse and the signals still go out; only the
// drawing is left out. wwChanged and wlChanged are emitted each frame, whether or not the values
// moved.
void VLRenderer2D::drawFrame(const VLMouseDeltas &deltas)
{
    // Comes before the size check below, which needs the maxTextureSize_ read when the pipeline is
    // built.
    const bool ready = ensurePipeline();
    Frame frame;
    int64_t ww = 0, wl = 0;
    std::string problem;
    {
        std::lock_guard lock(mutex_);
        if (ready)
            problem = state_.textureProblem(maxTextureSize_);
        // Uploaded under the lock because the slice's bytes are reached through state_, and a
        // setter could replace the volume while GL is still reading them.
        const bool uploaded = ready && problem.empty() && uploadSelectedSlice();
        ww = state_.ww = VLFrameState2D::widthAfter(state_.ww, deltas);
        wl = state_.wl = VLFrameState2D::levelAfter(state_.wl, deltas);
        // Follows the new width and level so that this frame, and not the next, shows the effect
        // of the drag.
        state_.updateShaderValues();
        frame.drawable = uploaded && state_.canDraw();
        frame.viewportSize = state_.viewportSize;
        frame.wlww = state_.wlww;
        frame.selectedZ = state_.selectedZ;
        frame.scale = state_.scale;
        frame.photointerpret = state_.photointerpret;
        frame.zoomPan = state_.zoomPan();
        frame.colour = state_.colourSamples;
        frame.pane = state_.paneMapping();
        if (overlaysChanged_)
            frame.overlays = overlays_;
        overlaysChanged_ = false;
        // Cleared under the same lock as the copy was made: a change that arrives later sets it
        // again and is not lost.
        dirty_ = false;
    }
    // What the setters would report; the frame's own writes do not count as
    // changes from outside.
    emit wwChanged(ww);
    emit wlChanged(wl);
    if (ready)
        reportProblem(problem);
    if (ready)
        DrawA(frame);
}

// A slice the GPU cannot take would leave the view black without a word: say
// why once, in the log and to the window, until the cause changes.
void VLRenderer2D::reportProblem(const std::string &problem)
{
    if (problem == reportedProblem_)
        return;
    // An empty problem is remembered too, so a cause that goes away and comes back is reported a
    // second time.
    reportedProblem_ = problem;
    if (problem.empty())
        return;
    vlLog("%s", problem.c_str());
    emit drawingProblem(QString::fromStdString(problem));
}

bool VLRenderer2D::uploadSelectedSlice()
{
    const std::optional<VLSliceBytes> slice = state_.selectedSlice();
    if (!slice)
        return false;
    // Each frame gives the texture new storage holding the selected slice.
    // Grey slices go to a normalised 16-bit texture: the software rasteriser
    // samples it about three times faster than an integer texture, and the
    // fragment stage gets the samples back exactly.
    const GLsizei width = GLsizei(slice->width), height = GLsizei(slice->height);
    // Unpack settings belong to the context and other code may have changed them; 0 means that
    // rows follow one another without a gap.
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (slice->colour) {
        gl_->glBindTexture(GL_TEXTURE_2D, colourTexture_);
        gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, slice->bytes);
    } else {
        gl_->glBindTexture(GL_TEXTURE_2D, texture_);
        // Rows of 16-bit samples are packed to 2 bytes. A slice 5 samples wide has rows of 10
        // bytes; under GL's default alignment of 4 each row would be read 12 bytes after the last
        // and the picture would shear.
        gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R16_SNORM, width, height, 0, GL_RED, GL_SHORT, slice->bytes);
    }
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void VLRenderer2D::DrawA(const Frame &frame)
{
    // Cleared before the drawable test, so a view with no slice turns black instead of keeping its
    // last picture. The viewport does not limit glClear, so the whole target is covered.
    gl_->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    if (!frame.drawable)
        return;
    gl_->glViewport(0, 0, GLsizei(frame.viewportSize[0]), GLsizei(frame.viewportSize[1]));
    // Set each frame, since whatever else draws in this context, the overlays included, may leave
    // these switched on.
    gl_->glDisable(GL_BLEND);
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_CULL_FACE);
    // Program, uniform locations and texture are all chosen by the same flag and must stay
    // together: locations from one program mean nothing in the other.
    QOpenGLShaderProgram &pipeline = frame.colour ? *colourPipelineState_ : *pipelineState_;
    pipeline.bind();
    const UniformLocations &at = frame.colour ? colourUniforms_ : uniforms_;
    gl_->glUniform2ui(at.viewportSize, frame.viewportSize[0], frame.viewportSize[1]);
    gl_->glUniform2i(at.wlww, frame.wlww[0], frame.wlww[1]);
    gl_->glUniform1i(at.selectedZ, frame.selectedZ);
    gl_->glUniform4f(at.scale, frame.scale.x, frame.scale.y, frame.scale.z, frame.scale.w);
    gl_->glUniform1i(at.photointerpret, frame.photointerpret);
    gl_->glUniform3f(at.zoomPan, frame.zoomPan.x, frame.zoomPan.y, frame.zoomPan.z);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, frame.colour ? colourTexture_ : texture_);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glDrawArrays(GL_TRIANGLES, 0, 6);
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    pipeline.release();
    // Comes last so that the overlays land on top of the slice.
    drawOverlays(frame);
}

// Over the slice, in the same viewport. An overlay the GPU cannot take is
// told to the window once (the overlay renderer logs it), apart from the
// slice's own problems.
void VLRenderer2D::drawOverlays(const Frame &frame)
{
    if (frame.overlays)
        overlayRenderer_.setOverlays(*frame.overlays);
    overlayRenderer_.draw(frame.pane, 0, 0, GLsizei(frame.viewportSize[0]), GLsizei(frame.viewportSize[1]));
    if (overlayRenderer_.problem() == reportedOverlayProblem_)
        return;
    reportedOverlayProblem_ = overlayRenderer_.problem();
    if (!reportedOverlayProblem_.empty())
        emit drawingProblem(QString::fromStdString(reportedOverlayProblem_));
}

namespace {

// Makes a texture with a single zero pixel, so that it is complete before the first slice arrives.
// The four bytes of zero cover the larger of the two pixel layouts passed in, BGRA at one byte per
// channel. Nearest filtering hands the shader stored samples, never blends of neighbours, and
// there are no smaller mipmap levels.
unsigned makeSliceTexture(QOpenGLFunctions_3_3_Core *gl, GLint internalFormat, GLenum format, GLenum type)
{
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    const uint32_t zero = 0;
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 1, 1, 0, format, type, &zero);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

bool VLRenderer2D::ensurePipeline()
{
    if (pipelineState_ && colourPipelineState_)
        return true;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // A failed build is remembered, so it is not retried and logged again each frame. A missing
    // context is not, so a later call can still succeed.
    if (pipelineFailed_ || !context)
        return false;
    gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    QString log;
    if (gl_) {
        const QString vertex = QStringLiteral("vertexShader2D"), fragment = QStringLiteral("fragmentShader2D");
        pipelineState_ = VLShaderLibrary::makeProgram(vertex, fragment, &log);
        // The same two sources are built again with COLOUR_SAMPLES defined. This is skipped when
        // the grey program fails, which leaves that failure's text in log.
        if (pipelineState_)
            colourPipelineState_ =
                VLShaderLibrary::makeProgram(vertex, fragment, &log, {QStringLiteral("COLOUR_SAMPLES")});
    }
    if (!pipelineState_ || !colourPipelineState_) {
        pipelineFailed_ = true;
        vlWarn("The 2D pipeline cannot be built: %s", gl_ ? qPrintable(log) : "OpenGL 3.3 core is not available");
        // Drops a grey program whose colour partner failed: the two exist together or not at all,
        // as the test at the top expects.
        pipelineState_.reset();
        colourPipelineState_.reset();
        gl_ = nullptr;
        return false;
    }
    for (QOpenGLShaderProgram *pipeline : {pipelineState_.get(), colourPipelineState_.get()}) {
        pipeline->bind();
        // Texture unit 0, the one DrawA() activates. The program has to be bound for
        // setUniformValue() to reach it.
        pipeline->setUniformValue("slice", 0);
        pipeline->setUniformValue("zoomPan", 1.0f, 0.0f, 0.0f);
        pipeline->release();
    }
    uniforms_ = locateUniforms(*pipelineState_);
    colourUniforms_ = locateUniforms(*colourPipelineState_);

    const auto &quad = VLGeometry::quad();
    VLVertexArray::upload(*gl_, quad.data(), sizeof(quad), sizeof(Vertex2D), 2, offsetof(Vertex2D, u), vertexArray_,
                          vertices_);

    texture_ = makeSliceTexture(gl_, GL_R16_SNORM, GL_RED, GL_SHORT);
    colourTexture_ = makeSliceTexture(gl_, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE);
    gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    return true;
}

// Looked up once per linked program: a look-up by name each frame costs a
// string search in the driver for values that never change.
VLRenderer2D::UniformLocations VLRenderer2D::locateUniforms(const QOpenGLShaderProgram &program) const
{
    // A uniform the linker dropped as unused gets location -1, and GL ignores values sent there,
    // so DrawA() can set them all for both programs.
    const GLuint id = program.programId();
    UniformLocations at;
    at.viewportSize = gl_->glGetUniformLocation(id, "viewportSize");
    at.wlww = gl_->glGetUniformLocation(id, "wlww");
    at.selectedZ = gl_->glGetUniformLocation(id, "selectedZ");
    at.scale = gl_->glGetUniformLocation(id, "scale");
    at.photointerpret = gl_->glGetUniformLocation(id, "photointerpret");
    at.zoomPan = gl_->glGetUniformLocation(id, "zoomPan");
    return at;
}

void VLRenderer2D::releaseGL()
{
    overlayRenderer_.releaseGL();
    {
        // A new context starts without the overlays' textures: hand them over again.
        std::lock_guard lock(mutex_);
        overlaysChanged_ = true;
    }
    // gl_ is null when no pipeline was built, and then there is nothing of this class to delete.
    if (gl_) {
        gl_->glDeleteTextures(1, &texture_);
        gl_->glDeleteTextures(1, &colourTexture_);
        gl_->glDeleteBuffers(1, &vertices_);
        gl_->glDeleteVertexArrays(1, &vertexArray_);
    }
    // Back to the state before the first frame: ensurePipeline() sees no programs and builds
    // everything for whichever context is current then.
    texture_ = colourTexture_ = vertices_ = vertexArray_ = 0;
    pipelineState_.reset();
    colourPipelineState_.reset();
    uniforms_ = colourUniforms_ = UniformLocations{};
    gl_ = nullptr;
    // A new context gets its own attempt even if the last one could not build the pipeline.
    pipelineFailed_ = false;
}

void VLRenderer2D::show(std::shared_ptr<const VLData> volume, const VLWindowValues &window)
{
    {
        std::lock_guard lock(mutex_);
        // Volume and window change under one lock, so no frame shows the new volume with the old
        // window.
        state_.show(std::move(volume), window);
        dirty_ = true;
    }
    emit displayNeeded();
}

void VLRenderer2D::setSliceOverride(qint32 z, VLBuffer bytes)
{
    store(&VLFrameState2D::sliceOverride, VLFrameState2D::SliceOverride{z, std::move(bytes)});
    changedFromOutside();
}

void VLRenderer2D::clearSliceOverride()
{
    store(&VLFrameState2D::sliceOverride, std::nullopt);
    changedFromOutside();
}

bool VLRenderer2D::hasSliceOverride() const
{
    std::lock_guard lock(mutex_);
    return state_.sliceOverride.has_value();
}

qint64 VLRenderer2D::wl() const { return load(&VLFrameState2D::wl); }

qint64 VLRenderer2D::ww() const { return load(&VLFrameState2D::ww); }

qint32 VLRenderer2D::selectedZ() const { return load(&VLFrameState2D::selectedZ); }

qint32 VLRenderer2D::photointerpret() const { return load(&VLFrameState2D::photointerpret); }

std::shared_ptr<const VLData> VLRenderer2D::vldata() const { return load(&VLFrameState2D::vldata); }

VLBuffer VLRenderer2D::data() const { return load(&VLFrameState2D::data); }

// One copy under one lock gives values that belong together; calling the single getters in turn
// could straddle a change.
VLFrameState2D VLRenderer2D::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

// Replaces everything, the drawable size and any slice override included, not just the fields a
// reader may have edited.
void VLRenderer2D::setState(const VLFrameState2D &state)
{
    {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    changedFromOutside();
}

VLPaneMapping VLRenderer2D::paneMapping() const
{
    std::lock_guard lock(mutex_);
    return state_.paneMapping();
}

void VLRenderer2D::zoomAbout(QPointF pixel, double factor)
{
    {
        std::lock_guard lock(mutex_);
        state_.zoomAbout({pixel.x(), pixel.y()}, factor);
    }
    changedFromOutside();
}

void VLRenderer2D::panBy(QPointF pixels)
{
    {
        std::lock_guard lock(mutex_);
        state_.panBy({pixels.x(), pixels.y()});
    }
    changedFromOutside();
}

void VLRenderer2D::fit()
{
    {
        std::lock_guard lock(mutex_);
        state_.fit();
    }
    changedFromOutside();
}

// Takes mutex_ itself, which is why callers close their own locked scope before calling it.
void VLRenderer2D::changedFromOutside()
{
    {
        std::lock_guard lock(mutex_);
        dirty_ = true;
    }
    emit displayNeeded();
}

void VLRenderer2D::setWl(qint64 value) { storeAndTell(&VLFrameState2D::wl, value, &VLRenderer2D::wlChanged); }

void VLRenderer2D::setWw(qint64 value) { storeAndTell(&VLFrameState2D::ww, value, &VLRenderer2D::wwChanged); }

void VLRenderer2D::setSelectedZ(qint32 value)
{
    {
        // Another slice is never drawn from the override of this one.
        std::lock_guard lock(mutex_);
        // With an override for slice 12, selecting 12 again keeps it and selecting 13 drops it;
        // going back to 12 then shows the volume's own samples.
        if (state_.sliceOverride && state_.sliceOverride->z != value)
            state_.sliceOverride.reset();
    }
    storeAndTell(&VLFrameState2D::selectedZ, value, &VLRenderer2D::selectedZChanged);
}

void VLRenderer2D::setPhotointerpret(qint32 value)
{
    store(&VLFrameState2D::photointerpret, value);
    changedFromOutside();
}

void VLRenderer2D::setOverlays(VLViewOverlays overlays)
{
    {
        std::lock_guard lock(mutex_);
        overlays_ = std::move(overlays);
        // Has the next frame copy the overlays out once; later frames skip that copy until they
        // change again.
        overlaysChanged_ = true;
    }
    changedFromOutside();
}

VLViewOverlays VLRenderer2D::overlays() const
{
    std::lock_guard lock(mutex_);
    return overlays_;
}
