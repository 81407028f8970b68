/*
 * Shows one volume in three plane panes, and optionally a 3D pane, inside a single OpenGL widget.
 * Pointer, wheel and key handlers change the shared plane state, the window, the measurement tool
 * or the pending 3D movement, then request a repaint. paintGL() compares what each pane should
 * show with the record of what it last drew, redraws the panes that differ into a kept
 * framebuffer, copies that to the widget and paints the overlays on top. A change those records do
 * not hold, such as new voxels, has to go through forgetDrawnPanes(). GL objects belong to the
 * widget's context, so releaseGL() needs that context current.
 */
#include "VLMprView.h"

#include "VLCoreProfile.h"
#include "VLFrameState2D.h"
#include "VLMTKView.h"
#include "VLPaneOverlay.h"
#include "VLRenderer3D.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <cmath>
#include <map>

namespace {

// paneAt() returns these enum values as plain ints 0 to 2, and pane3D is 3, which is why callers
// test pane >= 0 && pane < pane3D before casting back to VLPlane.
constexpr std::array<VLPlane, 3> planes = {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal};
// Zoom per wheel notch with Ctrl held.
constexpr double zoomPerNotch = 1.25;

} // namespace

VLMprView::VLMprView(QWidget *parent) : QOpenGLWidget(parent)
{
    // The format has to be set before the widget is first shown, because the context is created
    // from it.
    setFormat(VLCoreProfile::requested(format()));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held; the probe, the cursor shape and
    // an angle's next point all need moves with no button down.
    setMouseTracking(true);
}

VLMprView::~VLMprView()
{
    // The base class destroys the context after this object is gone; the
    // renderers' GL objects go now, while it is still there.
    disconnect(contextConnection_);
    // A widget that was never shown has no context, and then there is nothing of GL to release.
    if (context()) {
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
}

bool VLMprView::setVolume(std::shared_ptr<const VLData> volume, bool colourSamples, int32_t photometric)
{
    // Measurements and half-done input are dropped before the refusal test, so they do not outlive
    // the old volume even when the new one is turned down.
    tool_.clear();
    drag_ = Drag::none;
    wheelRemainder_ = 0;
    // A null volume just empties the view: refusal_ stays empty and no message is sent. A colour
    // volume empties it too, but leaves a note for paintGL() to draw.
    if (!volume || colourSamples || photometric == VLFrameState2D::photometricRGB) {
        clearVolume();
        refusal_ = volume ? tr("MPR is not available for colour (RGB) volumes") : QString();
        if (!refusal_.isEmpty())
            emit statusMessage(refusal_);
        update();
        return false;
    }
    refusal_.clear();
    volume_ = std::move(volume);
    photometric_ = photometric;
    state_.setVolume(volume_);
    renderer_.setVolume(volume_, false);
    // The drawn-pane records do not name the volume. A second volume with the same geometry and
    // window would compare equal and the old picture would stay.
    forgetDrawnPanes();
    // clearVolume() replaces state_ as a whole, so after a refused volume the pane sizes must be
    // handed over again; resizeGL() does not run for that.
    VLMprDrawing::applyLayout(state_, currentLayout());
    if (show3D_)
        make3D();
    // Reported without comparing to the previous index, since the same number now means a slice of
    // another volume.
    lastSlice_ = state_.sliceIndex();
    emit sliceIndexChanged(lastSlice_);
    update();
    return true;
}

void VLMprView::clearVolume()
{
    volume_.reset();
    state_ = VLMprState();
    renderer_.setVolume(nullptr);
    forgetDrawnPanes();
    lastSlice_ = -1;
    // The 3D pane lets go of the old volume and its texture too.
    if (renderer3D_ && context()) {
        // The 3D renderer's GL objects have to be released with the context current, before
        // reset() destroys the renderer.
        makeCurrent();
        renderer3D_->releaseGL();
        doneCurrent();
    }
    renderer3D_.reset();
}

void VLMprView::setShow3D(bool show)
{
    if (show == show3D_)
        return;
    show3D_ = show;
    dirty3D_ = true;
    if (show3D_ && volume_)
        make3D();
    // The widget keeps its size here, so resizeGL() will not run, yet the panes get new rectangles
    // that the state must know.
    VLMprDrawing::applyLayout(state_, currentLayout());
    update();
}

// The 3D pane gets the volume as opening the 3D viewer hands it over.
void VLMprView::make3D()
{
    // The 3D viewer refuses volumes of fewer than 3 slices; the pane says so.
    if (volume_->depth() < 3)
        return;
    // The renderer is made once and kept for later volumes; the update below gives it the current
    // one in both cases.
    if (!renderer3D_) {
        renderer3D_ = std::make_unique<VLRenderer3D>(nullptr, volume_);
        connect(renderer3D_.get(), &VLRenderer3D::drawingProblem, this, &VLMprView::statusMessage);
    }
    renderer3D_->updateVolumeDataWithVLData(*volume_);
    // Movement gathered over the previous picture must not turn the new one.
    deltas3D_ = {};
    dirty3D_ = true;
}

void VLMprView::setWindow(int64_t level, int64_t width)
{
    // An unchanged window costs no repaint. windowChanged is not emitted from here, only from a
    // drag, so a control that sets the window gets no echo.
    if (level == level_ && width == width_)
        return;
    level_ = level;
    width_ = width;
    update();
}

void VLMprView::setToolMode(VLToolMode mode)
{
    // The unfinished measurement is cancelled before the kind changes, so its points are not
    // continued as another kind. Window/level mode leaves the tool's kind as it was.
    const bool dropped = tool_.cancel();
    toolMode_ = mode;
    if (mode == VLToolMode::length)
        tool_.setKind(VLMeasurementKind::length);
    else if (mode == VLToolMode::angle)
        tool_.setKind(VLMeasurementKind::angle);
    else if (mode == VLToolMode::ellipse)
        tool_.setKind(VLMeasurementKind::ellipse);
    if (dropped)
        update();
}

void VLMprView::setActivePane(VLPlane pane)
{
    activePane_ = pane;
    active3D_ = false;
}

void VLMprView::setSlab(std::optional<VLPlane> pane, VLSlab slab)
{
    if (pane)
        state_.setSlab(*pane, slab);
    else
        state_.setSlabAll(slab);
    update();
}

void VLMprView::stepActivePane(int voxels)
{
    stepPane(activePane_, voxels);
}

void VLMprView::stepPane(VLPlane pane, int voxels)
{
    // Zero is common here: a touchpad event smaller than a notch gives no whole step, and then
    // neither the repaint nor the probe is needed.
    if (!volume_ || !state_.paneEnabled(pane) || voxels == 0)
        return;
    state_.step(pane, voxels);
    crosshairMoved();
}

void VLMprView::setSliceIndex(int64_t z)
{
    if (!volume_)
        return;
    state_.setSliceIndex(z);
    // The caller chose the slice: nothing to report back to it.
    lastSlice_ = state_.sliceIndex();
    update();
}

void VLMprView::fit()
{
    if (!volume_)
        return;
    state_.fitAll();
    update();
}

void VLMprView::resetOrientation()
{
    if (!volume_)
        return;
    state_.resetOrientation();
    // The crosshair stays where it is, but the planes turn under a resting pointer, so the probe
    // is read again. The slice signal goes out only if the index differs.
    crosshairMoved();
}

void VLMprView::deleteSelectedMeasurement()
{
    if (tool_.removeSelected())
        update();
}

void VLMprView::cancelMeasurement()
{
    if (tool_.cancel())
        update();
}

VLMprDrawing::Layout VLMprView::currentLayout() const
{
    return VLMprDrawing::layout(size(), show3D_);
}

QRect VLMprView::paneRect(VLPlane pane) const
{
    if (!volume_ || !state_.paneEnabled(pane))
        return QRect();
    return currentLayout().panes[VLMprState::index(pane)];
}

// Returns 0 to 2 for a plane, pane3D, or -1 for neither. The position is rounded to whole pixels
// first: in a pane covering x 0 to 99, a pointer at 99.6 becomes 100 and falls outside it.
// Disabled panes are reported too, so paneEnabled() is the caller's test.
int VLMprView::paneAt(QPointF position) const
{
    const VLMprDrawing::Layout layout = currentLayout();
    const QPoint at = position.toPoint();
    for (VLPlane plane : planes)
        if (layout.panes[VLMprState::index(plane)].contains(at))
            return int(plane);
    return layout.pane3D.contains(at) ? pane3D : -1;
}

// Converts to logical pixels from the pane's top-left corner, without clamping. A drag that leaves
// the pane keeps working: with the pane at x 400, a pointer at 390 gives -10.
glm::dvec2 VLMprView::panePixel(VLPlane pane, QPointF position) const
{
    const QRect rect = currentLayout().panes[VLMprState::index(pane)];
    return glm::dvec2(position.x() - rect.x(), position.y() - rect.y());
}

// The probe reads the voxel under a pointer that stays put while the wheel or
// the keys move the slice beneath it.
void VLMprView::crosshairMoved()
{
    update();
    if (underMouse())
        probe(lastPosition_);
    const int64_t slice = state_.sliceIndex();
    if (slice != lastSlice_) {
        // Stored before the signal, so a slot that calls back into the view finds the current
        // index.
        lastSlice_ = slice;
        emit sliceIndexChanged(slice);
    }
}

// ---- GL -------------------------------------------------------------------

void VLMprView::initializeGL()
{
    // Qt calls initializeGL() again when the widget gets a new context, for example after moving
    // to another window; the connection to the earlier context is cut first.
    disconnect(contextConnection_);
    // aboutToBeDestroyed comes while the context can still be made current, the last moment to
    // delete GL objects. The connection is kept so that the destructor can cut it before releasing
    // by itself.
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGL();
        doneCurrent();
    });
}

void VLMprView::releaseGL()
{
    paneCache_.reset();
    // The pictures went with the framebuffer, so the records describing them must go too;
    // otherwise a new context would show panes that were not drawn.
    forgetDrawnPanes();
    renderer_.releaseGL();
    if (renderer3D_)
        renderer3D_->releaseGL();
}

void VLMprView::resizeGL(int, int)
{
    // The layout is worked out from size() in logical pixels, so the arguments are not needed.
    VLMprDrawing::applyLayout(state_, currentLayout());
}

void VLMprView::forgetDrawnPanes()
{
    // An empty record matches nothing, so the next frame redraws each pane that has a rectangle.
    drawnPanes_ = {};
    dirty3D_ = true;
}

// Decides whether a pane's kept picture can be reused. The comparison is exact, since a needless
// redraw costs only time while a missed one leaves a stale picture. Volume and overlays are not
// compared: setVolume() and setOverlays() drop the records instead. Anything new that affects a
// pane's picture must be added here or do the same.
bool VLMprView::samePicture(const DrawnPane &a, const DrawnPane &b)
{
    return a.draw.textureFromPane == b.draw.textureFromPane && a.draw.slabStep == b.draw.slabStep &&
           a.draw.slabSamples == b.draw.slabSamples && a.draw.slabMode == b.draw.slabMode &&
           a.window.level == b.window.level && a.window.width == b.window.width &&
           a.window.photometric == b.window.photometric && a.rect == b.rect && a.enabled == b.enabled;
}

void VLMprView::ensurePaneCache(QSize deviceSize)
{
    if (paneCache_ && paneCache_->size() == deviceSize)
        return;
    paneCache_ = std::make_unique<QOpenGLFramebufferObject>(deviceSize);
    forgetDrawnPanes();
    paneCache_->bind();
    QOpenGLFunctions *gl = context()->functions();
    // A new framebuffer has undefined content, and pixels that no pane covers would otherwise show
    // it.
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

void VLMprView::paintGL()
{
    const qreal ratio = devicePixelRatioF();
    // Framebuffer sizes are in device pixels: a width of 801 at a ratio of 1.5 is 1201.5 and
    // rounds to 1202.
    const QSize device(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    const VLMprDrawing::Layout layout = currentLayout();
    ensurePaneCache(device);
    // ensurePaneCache() binds the framebuffer only when it makes a new one, so it is bound here
    // for every frame.
    paneCache_->bind();
    drawChangedPanes(layout, device.height());
    // The depth is tested again because a renderer made for an earlier volume can still exist when
    // the present one is too thin for 3D.
    const bool has3D = show3D_ && volume_ && renderer3D_ && volume_->depth() >= 3;
    if (has3D && (dirty3D_ || deltas3D_ != VLMouseDeltas{}))
        draw3D(device.height());

    QOpenGLExtraFunctions *gl = context()->extraFunctions();
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, paneCache_->handle());
    // QOpenGLWidget draws into a framebuffer of its own, so the target is
    // defaultFramebufferObject() and not 0.
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    gl->glBlitFramebuffer(0, 0, device.width(), device.height(), 0, 0, device.width(), device.height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER sets both the read and the draw target, so nothing after this touches
    // the pane cache.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    gl->glViewport(0, 0, device.width(), device.height());
    // The renderers upload 16-bit samples with an unpack alignment of 2 and
    // leave it so; the painter's glyph cache uploads assuming GL's default.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    // Lines, measurements and captions go straight to the widget and not into the cache, so moving
    // them needs no redraw of the pane pictures beneath.
    QPainter painter(this);
    VLMprDrawing::Overlay overlay;
    overlay.measurements = &tool_;
    overlay.pendingPlane = measurePlane_;
    VLMprDrawing::paintOverlays(painter, state_, layout, overlay);
    paintCaptions(painter, layout);
    if (show3D_ && volume_ && !has3D)
        VLPaneOverlay::paintNote(painter, tr("The 3D view needs a volume of at least 3 slices"), layout.pane3D);
    if (!refusal_.isEmpty())
        VLPaneOverlay::paintNote(painter, refusal_, QRectF(rect()));
}

void VLMprView::paintCaptions(QPainter &painter, const VLMprDrawing::Layout &layout) const
{
    if (!volume_)
        return;
    for (VLPlane plane : planes) {
        const QRect &rect = layout.panes[VLMprState::index(plane)];
        if (rect.isEmpty() || !state_.paneEnabled(plane))
            continue;
        VLPaneOverlay::paintCorner(painter, caption_, QRectF(rect), Qt::AlignLeft);
        const QString slab = VLPaneOverlay::slabText(state_.slab(plane));
        if (!slab.isEmpty())
            VLPaneOverlay::paintCorner(painter, {slab}, QRectF(rect), Qt::AlignRight);
    }
}

void VLMprView::setCaption(const QStringList &lines)
{
    if (lines == caption_)
        return;
    caption_ = lines;
    update();
}

void VLMprView::drawChangedPanes(const VLMprDrawing::Layout &layout, int framebufferHeight)
{
    const VLRendererMPR::Window window{VLFrameState2D::low32(level_), VLFrameState2D::low32(width_), photometric_};
    for (VLPlane plane : planes) {
        const size_t i = VLMprState::index(plane);
        const bool enabled = volume_ && state_.paneEnabled(plane);
        // A disabled pane is compared with an empty draw, so moving planes does not cause it to be
        // drawn again.
        const DrawnPane wanted{enabled ? state_.draw(plane) : VLPaneDraw{}, window, layout.panes[i], enabled};
        if (wanted.rect.isEmpty() || (drawnPanes_[i] && samePicture(*drawnPanes_[i], wanted)))
            continue;
        // The record is dropped before drawing and restored only on success, so a pane that failed
        // is tried again at the next frame.
        drawnPanes_[i].reset();
        if (VLMprDrawing::drawPane(renderer_, state_, plane, wanted.rect, window, framebufferHeight,
                                   devicePixelRatioF()))
            drawnPanes_[i] = wanted;
        else if (renderer_.problem() != lastProblem_) {
            // A failing pane fails again on each repaint; remembering the text keeps the same
            // message from being sent every time.
            lastProblem_ = renderer_.problem();
            emit statusMessage(QString::fromStdString(lastProblem_));
        }
    }
    if (renderer_.notice() != lastNotice_) {
        // An empty notice is remembered without being sent, so the same notice is told again if it
        // comes back later.
        lastNotice_ = renderer_.notice();
        if (!lastNotice_.empty())
            emit statusMessage(QString::fromStdString(lastNotice_));
    }
    // An overlay the GPU cannot take (the log has it too) is told once.
    if (renderer_.overlayProblem() != lastOverlayProblem_) {
        lastOverlayProblem_ = renderer_.overlayProblem();
        if (!lastOverlayProblem_.empty())
            emit statusMessage(QString::fromStdString(lastOverlayProblem_));
    }
    if (show3D_ && !(volume_ && volume_->depth() >= 3)) {
        // No 3D picture: its quarter stays black under the note.
        const QRect viewport = VLMprDrawing::glRect(layout.pane3D, framebufferHeight, devicePixelRatioF());
        QOpenGLFunctions *gl = context()->functions();
        // glClear ignores the viewport and obeys the scissor, which here limits the clear to the
        // 3D quarter.
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(viewport.x(), viewport.y(), viewport.width(), viewport.height());
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // The scissor would also clip the copy to the widget that follows in paintGL().
        gl->glDisable(GL_SCISSOR_TEST);
    }
}

// Draws into whatever framebuffer is bound, which paintGL() has made the pane cache, and relies on
// paintGL() having checked that renderer3D_ exists.
void VLMprView::draw3D(int framebufferHeight)
{
    const QRect viewport = VLMprDrawing::glRect(currentLayout().pane3D, framebufferHeight, devicePixelRatioF());
    QOpenGLFunctions *gl = context()->functions();
    // The size is passed before each frame, in device pixels, so a change of layout or screen
    // ratio needs no separate notice.
    renderer3D_->drawableSizeWillChange(nullptr, QSizeF(viewport.size()));
    gl->glViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    // The 3D renderer clears what it draws into; the scissor keeps that to its pane.
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    renderer3D_->drawFrame(deltas3D_);
    gl->glDisable(GL_SCISSOR_TEST);
    // The movement is applied once, so the volume turns with the hand.
    deltas3D_ = {};
    dirty3D_ = false;
}

// ---- pointer --------------------------------------------------------------

void VLMprView::mousePressEvent(QMouseEvent *event)
{
    // Set even when the press does nothing, so the next move is measured from here.
    lastPosition_ = event->position();
    // A press of a second button ends the drag under way before it starts its own.
    drag_ = Drag::none;
    if (!volume_)
        return;
    const int pane = paneAt(event->position());
    if (pane == pane3D) {
        active3D_ = true;
        press3D(event);
        return;
    }
    if (pane < 0 || !state_.paneEnabled(VLPlane(pane)))
        return;
    setActivePane(VLPlane(pane));
    pressPane(VLPlane(pane), event);
}

void VLMprView::press3D(QMouseEvent *event)
{
    if (!renderer3D_)
        return;
    if (event->button() == Qt::LeftButton)
        drag_ = Drag::rotate3D;
    else if (event->button() == Qt::RightButton)
        drag_ = Drag::window3D;
}

void VLMprView::pressPane(VLPlane pane, QMouseEvent *event)
{
    // The drag stays with this pane until release, even when the pointer passes over another.
    dragPane_ = pane;
    const glm::dvec2 pixel = panePixel(pane, event->position());
    if (event->button() == Qt::MiddleButton) {
        drag_ = Drag::pan;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Window level is the mode a reader spends most time in: a click on a
    // measurement there selects it for Delete rather than grabbing the window.
    if (toolMode_ == VLToolMode::windowLevel) {
        // A click that misses can still change the selection, so the repaint depends on the
        // selection and not on the hit.
        const int before = tool_.selected();
        const bool hit = tool_.pick(state_.mapping(pane), pixel);
        if (tool_.selected() != before)
            update();
        // Returning with drag_ at none keeps a drag that begins on a measurement from changing the
        // window or the planes.
        if (hit)
            return;
    }
    if (toolMode_ != VLToolMode::windowLevel) {
        // A measurement belongs to one pane: a press on another starts afresh.
        if (tool_.drawing() && pane != measurePlane_)
            tool_.cancel();
        // The pane changes only while nothing is being drawn, so all points of a measurement share
        // one pane's pixels.
        if (!tool_.drawing())
            measurePlane_ = pane;
        drag_ = Drag::measure;
        if (tool_.press(state_.mapping(pane), panePixel(measurePlane_, event->position())))
            update();
        return;
    }
    // Tested once, at the press: the part taken stays grabbed even if the pointer later crosses
    // another line.
    grabbed_ = state_.hitTest(pane, pixel);
    drag_ = grabbed_ == VLCrosshairPart::none ? Drag::window : Drag::crosshair;
}

void VLMprView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    const QPointF movement = position - lastPosition_;
    probe(position);
    if (drag_ == Drag::none)
        updateCursor(position);
    // Must run before lastPosition_ moves on, because tilting reads the previous position from it.
    dragTo(position, movement);
    lastPosition_ = position;
}

void VLMprView::dragTo(QPointF position, QPointF movement)
{
    switch (drag_) {
    case Drag::crosshair:
        dragCrosshair(panePixel(dragPane_, position));
        break;
    case Drag::window:
        dragWindow(movement);
        break;
    case Drag::pan:
        if (movement.isNull())
            break;
        state_.panBy(dragPane_, glm::dvec2(movement.x(), movement.y()));
        update();
        break;
    case Drag::rotate3D:
    case Drag::window3D:
        drag3D(movement);
        break;
    case Drag::measure:
    case Drag::none:
        // An angle's next point follows the pointer between clicks too.
        if (tool_.drawing() && tool_.move(panePixel(measurePlane_, position)))
            update();
        break;
    }
}

void VLMprView::dragCrosshair(glm::dvec2 pixel)
{
    switch (grabbed_) {
    case VLCrosshairPart::centre:
        state_.moveCrosshairTo(dragPane_, pixel);
        break;
    case VLCrosshairPart::horizontalLine:
    case VLCrosshairPart::verticalLine:
        state_.moveLineTo(dragPane_, grabbed_, pixel);
        break;
    case VLCrosshairPart::rotationHandle:
        // Each event adds the turn from the previous position to this one, whereas the centre and
        // the lines follow the pointer's absolute position.
        state_.rotate(dragPane_, panePixel(dragPane_, lastPosition_), pixel);
        break;
    case VLCrosshairPart::none:
        return;
    }
    crosshairMoved();
}

// The same arithmetic as the 2D view: width follows x, level follows y
// against the screen's downward y, each event's movement truncated.
void VLMprView::dragWindow(QPointF movement)
{
    VLMouseDeltas deltas;
    // The fraction cut off is not carried over, as lastPosition_ moves on regardless: three moves
    // of 0.6 pixels change nothing.
    deltas.dragX = VLMTKView::truncated(movement.x());
    deltas.dragY = VLMTKView::truncated(movement.y());
    if (deltas.dragX == 0 && deltas.dragY == 0)
        return;
    level_ = VLFrameState2D::levelAfter(level_, deltas);
    width_ = VLFrameState2D::widthAfter(width_, deltas);
    emit windowChanged(level_, width_);
    update();
}

// As in the 3D window: left-drag turns, right-drag sets the 3D pane's own
// window (its renderer keeps level and width of its own).
void VLMprView::drag3D(QPointF movement)
{
    const int64_t dx = VLMTKView::truncated(movement.x());
    const int64_t dy = VLMTKView::truncated(movement.y());
    if (dx == 0 && dy == 0)
        return;
    if (drag_ == Drag::rotate3D) {
        // Added up rather than assigned, because several moves can arrive before one frame: moves
        // of 3 and 4 reach the renderer as 7.
        deltas3D_.deltaX += dx;
        deltas3D_.deltaY += dy;
    } else {
        deltas3D_.rdragX += dx;
        deltas3D_.rdragY += dy;
    }
    update();
}

void VLMprView::mouseReleaseEvent(QMouseEvent *event)
{
    if (drag_ == Drag::measure && event->button() == Qt::LeftButton &&
        tool_.release(panePixel(measurePlane_, event->position())))
        update();
    // Releasing any button ends the drag. A measurement that still needs points goes on, since
    // dragTo() feeds the tool with no drag as well.
    drag_ = Drag::none;
    grabbed_ = VLCrosshairPart::none;
}

void VLMprView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        fit();
        return;
    }
    // A quick second click is still a click: the angle tool counts on it.
    mousePressEvent(event);
}

// What a drag from each part of the crosshair does, shown before it starts.
Qt::CursorShape VLMprView::cursorOver(VLCrosshairPart part, Qt::CursorShape elsewhere)
{
    static const std::map<VLCrosshairPart, Qt::CursorShape> shapes{
        {VLCrosshairPart::centre, Qt::SizeAllCursor},
        {VLCrosshairPart::horizontalLine, Qt::SizeVerCursor},
        {VLCrosshairPart::verticalLine, Qt::SizeHorCursor},
        {VLCrosshairPart::rotationHandle, Qt::PointingHandCursor},
    };
    const auto found = shapes.find(part);
    return found == shapes.end() ? elsewhere : found->second;
}

void VLMprView::updateCursor(QPointF position)
{
    Qt::CursorShape shape = toolMode_ == VLToolMode::windowLevel ? Qt::ArrowCursor : Qt::CrossCursor;
    const int pane = paneAt(position);
    if (volume_ && toolMode_ == VLToolMode::windowLevel && pane >= 0 && pane < pane3D)
        shape = cursorOver(state_.hitTest(VLPlane(pane), panePixel(VLPlane(pane), position)), shape);
    // The shape is remembered so that setCursor() is called only when it changes, not on every
    // move.
    if (shape != cursorShape_) {
        cursorShape_ = shape;
        setCursor(shape);
    }
}

void VLMprView::probe(QPointF position)
{
    QString text;
    const int pane = paneAt(position);
    if (volume_ && pane >= 0 && pane < pane3D && state_.paneEnabled(VLPlane(pane))) {
        const VLPlane plane = VLPlane(pane);
        if (const std::optional<VLProbe> found = state_.mapping(plane).probe(*volume_, panePixel(plane, position)))
            text = VLPaneOverlay::probeText(*found, uptake_);
    }
    // Sent only on change; leaving the volume sends the empty text once, which clears the reading.
    if (text != lastProbe_) {
        lastProbe_ = text;
        emit probed(text);
    }
}

void VLMprView::wheelEvent(QWheelEvent *event)
{
    // Accepted even without a volume, so the wheel does not scroll a parent widget.
    event->accept();
    if (!volume_)
        return;
    const int pane = paneAt(event->position());
    if (pane == pane3D) {
        deltas3D_.zoom += VLMTKView::wheelAmount(event->angleDelta(), event->pixelDelta());
        update();
        return;
    }
    if (pane < 0 || !state_.paneEnabled(VLPlane(pane)))
        return;
    const VLPlane plane = VLPlane(pane);
    const int angle = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        // The exponent may be a fraction of a notch: half a notch gives about 1.118, and two of
        // those make the same 1.25 as one whole notch.
        zoomPane(plane, event->position(), std::pow(zoomPerNotch, angle / double(VLMTKView::angleUnitsPerNotch)));
        return;
    }
    // Small angles are saved up until they make a step. With 120 units per notch, three events of
    // 50 give 0, 0 and 1 step and leave 30. Division truncates towards zero, so scrolling back
    // behaves the same: -150 gives -1 and leaves -30.
    wheelRemainder_ += angle;
    const int steps = wheelRemainder_ / VLMTKView::angleUnitsPerNotch;
    wheelRemainder_ -= steps * VLMTKView::angleUnitsPerNotch;
    setActivePane(plane);
    stepPane(plane, steps);
}

void VLMprView::zoomPane(VLPlane pane, QPointF position, double factor)
{
    // Written as !(factor > 0.0) so that NaN is refused along with zero and negative factors; a
    // factor of 1 would change nothing.
    if (!(factor > 0.0) || !std::isfinite(factor) || factor == 1.0)
        return;
    state_.zoomAbout(pane, panePixel(pane, position), factor);
    update();
}

bool VLMprView::event(QEvent *event)
{
    if (event->type() != QEvent::NativeGesture)
        return QOpenGLWidget::event(event);
    const auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture && volume_) {
        const int pane = paneAt(gesture->position());
        // The gesture's value is the change in scale, so 0.05 zooms by 1.05. A value of -1 or less
        // gives a factor that zoomPane() refuses.
        if (pane >= 0 && pane < pane3D && state_.paneEnabled(VLPlane(pane)))
            zoomPane(VLPlane(pane), gesture->position(), 1.0 + gesture->value());
    }
    // Other native gestures are accepted as well, though nothing is done with them.
    event->accept();
    return true;
}

void VLMprView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancelMeasurement();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelectedMeasurement();
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        stepActivePane(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        stepActivePane(-1);
        break;
    default:
        // Keys not used here go to the base class, which lets the parent widget have them.
        QOpenGLWidget::keyPressEvent(event);
    }
}

void VLMprView::setOverlays(VLViewOverlays overlays)
{
    // Copied first and moved afterwards: overlays() answers from this copy, and the argument must
    // not be read once it has been moved into the renderer.
    overlays_ = overlays;
    renderer_.setOverlays(std::move(overlays));
    // Every pane's picture changes, also where its plane did not move.
    forgetDrawnPanes();
    update();
}
