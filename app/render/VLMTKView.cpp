/*
 * Turns mouse, wheel, key and pinch events into movement values and signals, and schedules the
 * frames in which a delegate draws. Input handlers write deltas_ and call setNeedsDisplay(), which
 * asks for one frame and starts a timer; frameTick() goes on asking until the delegate no longer
 * needs frames or the view is hidden. paintGL() lets the delegate draw first and clears the
 * per-frame sums afterwards, while the rates stay until other input replaces them. The delegate's
 * OpenGL objects are released with the context current, either before the context goes or in the
 * destructor.
 */
#include "VLMTKView.h"

#include "VLCoreProfile.h"
#include "VLLog.h"
#include "VLMTKViewDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <cmath>
#include <limits>

VLMTKView::VLMTKView(QWidget *parent) : QOpenGLWidget(parent)
{
    // The format has to be set before the widget is first shown, since the context is created from
    // it.
    setFormat(VLCoreProfile::requested(format()));
    setFocusPolicy(Qt::StrongFocus);
    // pointerMoved reports hovering too, not only drags.
    setMouseTracking(true);

    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &VLMTKView::frameTick);
    wheelQuietTimer_.setSingleShot(true);
    wheelQuietTimer_.setInterval(wheelQuietMs);
    // Fires once after the last wheel event, since each event restarts the timer, and sets the
    // zoom rate to 0.
    connect(&wheelQuietTimer_, &QTimer::timeout, this, [this] { scrollWheel(0); });
}

VLMTKView::~VLMTKView()
{
    // The base class destroys the context after this object is gone; free the
    // renderer's objects now, while this view still exists.
    disconnect(contextConnection_);
    // There is no context, and nothing to release, if the view was never shown.
    if (context()) {
        makeCurrent();
        releaseRendererGL();
        doneCurrent();
    }
}

void VLMTKView::setDelegate(VLMTKViewDelegate *delegate)
{
    // Without this the former delegate could still request frames from this view.
    disconnect(displayConnection_);
    delegate_ = delegate;
    if (delegate_)
        displayConnection_ = connect(delegate_, &VLMTKViewDelegate::displayNeeded, this, &VLMTKView::setNeedsDisplay);
    setNeedsDisplay();
}

void VLMTKView::setMeasuring(bool measuring)
{
    measuring_ = measuring;
}

QPointF VLMTKView::drawablePixel(QPointF logical) const
{
    return logical * devicePixelRatioF();
}

QSizeF VLMTKView::drawableSize() const
{
    return QSizeF(size()) * devicePixelRatioF();
}

qint64 VLMTKView::truncated(double value)
{
    if (std::isnan(value))
        return 0;
    // Converting a double outside the range of qint64 is undefined, so both ends are caught first.
    // In between, the cast drops the fraction: −2.7 gives −2.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

qint64 VLMTKView::wheelAmount(QPoint angleDelta, QPoint pixelDelta)
{
    if (!pixelDelta.isNull())
        return truncated(pixelDelta.y() / touchpadPixelsPerStep);
    // Parts of a notch are lost here: 60 angle units give 0 and 240 give 2. wheelSignals() keeps
    // its own remainder instead.
    return truncated(double(angleDelta.y()) / angleUnitsPerNotch);
}

void VLMTKView::setNeedsDisplay()
{
    update();
    // A hidden view starts no timer; showEvent() calls this again. The refresh rate is read only
    // when the timer starts, with 60 Hz standing in for a missing or zero rate: 1000 / 60 is
    // rounded to 17 ms. The lower bound of 1 ms keeps the interval from becoming 0.
    if (isVisible() && !frameTimer_.isActive()) {
        const qreal rate = screen() ? screen()->refreshRate() : 60.0;
        frameTimer_.start(std::max(1, int(std::lround(1000.0 / (rate > 0 ? rate : 60.0)))));
    }
}

void VLMTKView::frameTick()
{
    // The delegate judges by the current deltas, so a rate that is still set can keep frames
    // coming without further input.
    if (isVisible() && delegate_ && delegate_->needsFrame(deltas_))
        update();
    else
        frameTimer_.stop();
}

void VLMTKView::initializeGL()
{
    // The format actually obtained, which may differ from the one requested in the constructor.
    const QSurfaceFormat actual = context()->format();
    if (actual.version() < qMakePair(3, 3) || actual.profile() != QSurfaceFormat::CoreProfile)
        vlLog("OpenGL 3.3 core is not available (got %d.%d): the view stays empty.", actual.majorVersion(),
              actual.minorVersion());
    // This runs again for each new context, so the connection to the former one is dropped first.
    disconnect(contextConnection_);
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseRendererGL();
        doneCurrent();
    });
}

void VLMTKView::releaseRendererGL()
{
    // delegate_ is a QPointer and becomes null when the delegate is destroyed, so a renderer that
    // went first is not called.
    if (delegate_)
        delegate_->releaseGL();
}

void VLMTKView::resizeGL(int, int)
{
    if (delegate_)
        delegate_->drawableSizeWillChange(this, drawableSize());
}

void VLMTKView::paintGL()
{
    if (delegate_)
        delegate_->drawInMTKView(this);
    // This frame has applied the movement summed since the last one.
    deltas_.dragX = deltas_.dragY = deltas_.rdragX = deltas_.rdragY = 0;
}

void VLMTKView::mousePressEvent(QMouseEvent *event)
{
    if (!isActiveWindow()) {
        // This click activates the window; the view does not see it, nor the
        // drag that follows it.
        swallowingClick_ = true;
        activateWindow();
        event->accept();
        return;
    }
    // The first drag movement is measured from the press.
    lastPosition_ = event->position();
    if (event->button() == Qt::LeftButton && measuring_) {
        emit pointerPressed(drawablePixel(event->position()));
        event->accept();
    } else if (event->button() == Qt::LeftButton) {
        mouseDown(event);
    } else if (event->button() == Qt::MiddleButton) {
        event->accept();
    } else {
        QOpenGLWidget::mousePressEvent(event);
    }
}

void VLMTKView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Other buttons keep the base behaviour: a second press.
    if (event->button() != Qt::MiddleButton || swallowingClick_) {
        QOpenGLWidget::mouseDoubleClickEvent(event);
        return;
    }
    emit fitRequested();
    event->accept();
}

void VLMTKView::mouseDown(QMouseEvent *event)
{
    QOpenGLWidget::mousePressEvent(event);
    // Only the rates are cleared; the drag sums stay, so movement that no frame has drawn yet is
    // not lost.
    deltas_.deltaX = deltas_.deltaY = deltas_.rdeltaX = deltas_.rdeltaY = 0;
    setNeedsDisplay();
}

void VLMTKView::mouseMoveEvent(QMouseEvent *event)
{
    // lastPosition_ is left stale here, which does no harm because the next press sets it again.
    if (swallowingClick_)
        return;
    emit pointerMoved(drawablePixel(event->position()));
    const QPointF movement = event->position() - lastPosition_;
    lastPosition_ = event->position();
    // One button acts at a time when several are held: left before right before middle.
    if ((event->buttons() & Qt::LeftButton) && measuring_)
        emit pointerDragged(drawablePixel(event->position()));
    else if (event->buttons() & Qt::LeftButton)
        dragged(movement, deltas_.deltaX, deltas_.deltaY, deltas_.dragX, deltas_.dragY);
    else if (event->buttons() & Qt::RightButton)
        dragged(movement, deltas_.rdeltaX, deltas_.rdeltaY, deltas_.rdragX, deltas_.rdragY);
    else if (event->buttons() & Qt::MiddleButton)
        emit panned(drawablePixel(movement));
    else
        QOpenGLWidget::mouseMoveEvent(event);
}

void VLMTKView::mouseReleaseEvent(QMouseEvent *event)
{
    if (swallowingClick_) {
        // buttons() no longer includes the button just released, so swallowing lasts until all of
        // them are up.
        if (event->buttons() == Qt::NoButton)
            swallowingClick_ = false;
        return;
    }
    if (event->button() == Qt::LeftButton && measuring_)
        emit pointerReleased(drawablePixel(event->position()));
    QOpenGLWidget::mouseReleaseEvent(event);
}

void VLMTKView::dragged(QPointF movement, int64_t &deltaX, int64_t &deltaY, int64_t &dragX, int64_t &dragY)
{
    // The rates are overwritten while the sums grow: movements of 3 and then 4 between two frames
    // leave a rate of 4 and a sum of 7.
    deltaX = truncated(movement.x());
    deltaY = truncated(movement.y());
    addMovement(dragX, movement.x());
    addMovement(dragY, movement.y());
    setNeedsDisplay();
}

void VLMTKView::addMovement(int64_t &sum, double movement)
{
    // Saturates instead of wrapping: a flood of events between two frames
    // never turns the change around.
    const int64_t step = truncated(movement);
    // A sum can only overflow when both parts have the same sign, so the sign of step tells which
    // limit was passed.
    if (__builtin_add_overflow(sum, step, &sum))
        sum = step > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Up and Page Up page forward as a wheel notch away from the reader does;
// Down and Page Down back.
void VLMTKView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        emit wheelStepped(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        emit wheelStepped(-1);
        break;
    default:
        QOpenGLWidget::keyPressEvent(event);
    }
}

void VLMTKView::wheelEvent(QWheelEvent *event)
{
    // A zero amount also counts: a purely horizontal event stops a running zoom.
    scrollWheel(wheelAmount(event->angleDelta(), event->pixelDelta()));
    wheelQuietTimer_.start();
    wheelSignals(event);
    event->accept();
}

void VLMTKView::wheelSignals(QWheelEvent *event)
{
    const bool pixels = !event->pixelDelta().isNull();
    if (event->modifiers() & Qt::ControlModifier) {
        // Fractions need no remainder here because the factors multiply: two half notches give the
        // same 1.25 as a whole one, and two notches give 1.5625.
        const double notches = pixels ? double(event->pixelDelta().y()) / touchpadPixelsPerNotch
                                      : double(event->angleDelta().y()) / angleUnitsPerNotch;
        if (notches != 0)
            emit zoomRequested(drawablePixel(event->position()), std::pow(zoomPerNotch, notches));
        return;
    }
    // A high-resolution wheel or a touchpad sends parts of a notch: they are
    // summed until they make whole ones, the rest kept for the next event.
    int &rest = pixels ? wheelPixelRest_ : wheelAngleRest_;
    const int perNotch = pixels ? touchpadPixelsPerNotch : angleUnitsPerNotch;
    const int delta = pixels ? event->pixelDelta().y() : event->angleDelta().y();
    // On overflow the built-in has already stored a wrapped sum, so counting starts afresh from
    // this event.
    if (__builtin_add_overflow(rest, delta, &rest))
        rest = delta;
    // Division truncates toward zero and the remainder keeps its sign: 35 pixels give 2 steps and
    // leave 5, −150 angle units give −1 and leave −30.
    const int steps = rest / perNotch;
    rest -= steps * perNotch;
    if (steps != 0)
        emit wheelStepped(steps);
}

bool VLMTKView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            pinched(gesture);
            return true;
        }
    }
    return QOpenGLWidget::event(event);
}

void VLMTKView::pinched(QNativeGestureEvent *event)
{
    // value() is the change of scale since the last event of the gesture.
    const double factor = 1.0 + event->value();
    // A change of −1 or below would give a zero or negative scale, so it is dropped along with
    // non-finite values; 0.1 gives a factor of 1.1.
    if (factor > 0 && std::isfinite(factor))
        emit zoomRequested(drawablePixel(event->position()), factor);
    event->accept();
}

void VLMTKView::scrollWheel(qint64 amount)
{
    deltas_.zoom = amount;
    setNeedsDisplay();
}

void VLMTKView::showEvent(QShowEvent *event)
{
    QOpenGLWidget::showEvent(event);
    setNeedsDisplay();
}

void VLMTKView::hideEvent(QHideEvent *event)
{
    // Stops the timer at once instead of at its next tick; showEvent() starts it again.
    frameTimer_.stop();
    QOpenGLWidget::hideEvent(event);
}
