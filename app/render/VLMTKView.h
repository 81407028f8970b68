#pragma once

// The interactive OpenGL view of both viewer windows. It draws nothing itself:
// its delegate (a renderer) draws every frame. It records the latest mouse
// movement of three kinds, each truncated toward zero and replaced, never
// summed, by the next event of its kind:
//
//   deltaX, deltaY    the last left-drag movement (logical pixels, y down)
//   zoom              the last wheel amount (notches, or touchpad pixels / 10)
//   rdeltaX, rdeltaY  the last right-drag movement
//
// The renderer applies them on every frame, so they act as rates. A left press
// clears the four drag values; releases leave everything alone.
//
// Beside them it sums each drag's movement since the last frame (dragX, dragY,
// rdragX, rdragY); every frame hands the sums to the renderer once and then
// clears them, so what follows them moves with the hand and not with time. A wheel that
// has been quiet for 150 ms stops a running zoom with a zero event of the
// view's own, as a touchpad's closing events do. The click that activates an
// inactive window is not delivered.
//
// Frames come at the display rate while the delegate says the picture can
// change; an idle view draws nothing until input or a state change arrives.
//
// For the 2D window it also tells, by signal, what a reading view acts on
// (the 3D viewer ignores these; every wheel event still sets zoom as above):
//
//   wheelStepped      a plain wheel, in whole notches (touchpad pixels summed
//                     until they make one); away from the user is +1; Up and
//                     Page Up report +1, Down and Page Down −1
//   zoomRequested     Ctrl + wheel, or a pinch, about the pointer
//   panned            middle-drag movement
//   fitRequested      a middle-button double-click
//   pointerMoved      any movement of the mouse over the view
//   pointerPressed, pointerDragged, pointerReleased
//                     the left button while measuring, which then leaves
//                     window level and width alone
//
// Their positions and movements are in drawable pixels (logical pixels ×
// device pixel ratio) from the top-left corner, y down.

#include "VLMTKViewDelegate.h"
#include "VLMouseDeltas.h"

#include <QOpenGLWidget>
#include <QPointF>
#include <QPointer>
#include <QTimer>

class QMouseEvent;
class QNativeGestureEvent;
class QKeyEvent;
class QWheelEvent;

class VLMTKView : public QOpenGLWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 deltaX READ deltaX)
    Q_PROPERTY(qint64 deltaY READ deltaY)
    Q_PROPERTY(qint64 zoom READ zoom)
    Q_PROPERTY(qint64 rdeltaX READ rdeltaX)
    Q_PROPERTY(qint64 rdeltaY READ rdeltaY)

public:
    static constexpr int wheelQuietMs = 150;
    static constexpr int angleUnitsPerNotch = 120;
    static constexpr double touchpadPixelsPerStep = 10.0;
    // Touchpad pixels that make one notch of wheelStepped or of Ctrl + wheel zoom.
    static constexpr int touchpadPixelsPerNotch = 15;
    // The zoom factor of one notch of Ctrl + wheel, away from the user.
    static constexpr double zoomPerNotch = 1.25;

    explicit VLMTKView(QWidget *parent = nullptr);
    ~VLMTKView() override;

    // The renderer that draws this view; not owned.
    void setDelegate(VLMTKViewDelegate *delegate);
    VLMTKViewDelegate *delegate() const { return delegate_; }

    qint64 deltaX() const { return deltas_.deltaX; }
    qint64 deltaY() const { return deltas_.deltaY; }
    qint64 zoom() const { return deltas_.zoom; }
    qint64 rdeltaX() const { return deltas_.rdeltaX; }
    qint64 rdeltaY() const { return deltas_.rdeltaY; }
    const VLMouseDeltas &deltas() const { return deltas_; }

    // The drawable's size in pixels (logical size × device pixel ratio).
    QSizeF drawableSize() const;
    // Whether frames are being requested at the display rate right now.
    bool isDrawingContinuously() const { return frameTimer_.isActive(); }

    bool acceptsFirstResponder() const { return true; }

    // While measuring, the left button reports pointer signals instead of
    // changing window level and width.
    void setMeasuring(bool measuring);
    bool isMeasuring() const { return measuring_; }
    // A position of an event in drawable pixels.
    QPointF drawablePixel(QPointF logical) const;

    // An event's movement as the view keeps it: truncated toward zero,
    // saturated at the 64-bit limits, 0 for not-a-number.
    static qint64 truncated(double value);
    // The wheel amount of one event: touchpad pixels / 10 when the event
    // carries pixels, else notches of 120 angle units; vertical only.
    static qint64 wheelAmount(QPoint angleDelta, QPoint pixelDelta);

public slots:
    // Draw a frame soon and keep drawing while the delegate needs frames.
    void setNeedsDisplay();

signals:
    void wheelStepped(int steps);
    void zoomRequested(QPointF pixel, double factor);
    void panned(QPointF pixels);
    void fitRequested();
    void pointerMoved(QPointF pixel);
    void pointerPressed(QPointF pixel);
    void pointerDragged(QPointF pixel);
    void pointerReleased(QPointF pixel);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void mouseDown(QMouseEvent *event);
    // One drag event of a button: its movement as the latest rate and
    // added to that button's sums.
    void dragged(QPointF movement, int64_t &deltaX, int64_t &deltaY, int64_t &dragX, int64_t &dragY);
    void scrollWheel(qint64 amount);
    // The 2D window's signals for one wheel event.
    void wheelSignals(QWheelEvent *event);
    void pinched(QNativeGestureEvent *event);
    // Adds one event's movement to a sum the next frame consumes.
    static void addMovement(int64_t &sum, double movement);
    void frameTick();
    void releaseRendererGL();

    QPointer<VLMTKViewDelegate> delegate_;
    VLMouseDeltas deltas_;
    QPointF lastPosition_;
    bool swallowingClick_ = false;
    bool measuring_ = false;
    // Wheel movement not yet a whole notch: angle units, touchpad pixels.
    int wheelAngleRest_ = 0;
    int wheelPixelRest_ = 0;
    QTimer frameTimer_;
    QTimer wheelQuietTimer_;
    QMetaObject::Connection displayConnection_;
    QMetaObject::Connection contextConnection_;
};
