/*
 * Sends mouse, wheel, key and pinch events to a real, visible view and checks what it records,
 * which signals it emits and when it draws. Two kinds of drag value run through the tests: the
 * latest movement, which stays until a new press, and the sum since the last frame, which a frame
 * takes. The fixture starts with a delegate that only counts frames; some tests put a real
 * renderer in its place and hand the view back before that renderer goes out of scope. Signals
 * carry positions in device pixels, while events are sent in widget coordinates.
 */
#include "RenderFixtures.h"
#include "VLMTKView.h"
#include "VLMTKViewDelegate.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts frames and needs one only when poked or dragged.
class CountingDelegate : public VLMTKViewDelegate {
public:
    int frames = 0;
    // Starts dirty so that the view draws at least one frame before it can go idle.
    bool dirty = true;
    QSizeF size;

    void drawableSizeWillChange(VLMTKView *, QSizeF s) override
    {
        size = s;
        dirty = true;
    }
    void drawInMTKView(VLMTKView *) override
    {
        ++frames;
        dirty = false;
    }
    // The latest movement stays after the mouse stops, so a drag keeps asking for frames until a
    // press sets it to 0.
    bool needsFrame(const VLMouseDeltas &d) const override { return dirty || d.deltaX != 0 || d.deltaY != 0; }
    void releaseGL() override {}
    void poke()
    {
        // Set before the signal goes out, because a directly connected slot may call needsFrame at
        // once.
        dirty = true;
        emit displayNeeded();
    }
};

// Runs the event loop while waiting, since timers and repaints would not happen during a plain
// sleep. The condition is tested before the clock, so one that already holds succeeds even with a
// limit of 0.
bool waitFor(const std::function<bool()> &condition, int ms = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Delivers the event before returning, so callers can check the view on the next line. The button
// is the one that caused the event, held the ones down afterwards; a move has no causing button.
void send(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

class ViewEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setDelegate(&delegate);
        view.resize(64, 48);
        view.show();
        view.activateWindow();
        // The view must be active as well as exposed, because it ignores a click that only
        // activates its window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }

    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(view, QEvent::MouseButtonPress, at, button, button);
    }
    void drag(QPointF to, Qt::MouseButtons held = Qt::LeftButton)
    {
        send(view, QEvent::MouseMove, to, Qt::NoButton, held);
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        // No button is held any more once the only one pressed is released.
        send(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void wheel(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The angle is in eighths of a degree, 120 for one notch of a common wheel; pixels is what
        // a touchpad reports.
        QWheelEvent event(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    }

    // Declared before the view and so destroyed after it, which keeps the view's delegate pointer
    // valid to the end.
    CountingDelegate delegate;
    VLMTKView view;
};

} // namespace

// Each move is measured from the one before, not from the press: going from 14 back to 12 gives
// −2, where a total would give 2.
TEST_F(ViewEvents, DragValuesAreReplacedNotSummed)
{
    press({10, 10});
    drag({14, 11});
    EXPECT_EQ(view.deltaX(), 4);
    EXPECT_EQ(view.deltaY(), 1);
    drag({12, 11});
    EXPECT_EQ(view.deltaX(), -2);
    EXPECT_EQ(view.deltaY(), 0);
}

// 0.9 becomes 0 and −1.7 becomes −1; rounding down would give −2 and make drags to the left and up
// faster than their opposites.
TEST_F(ViewEvents, MovementIsTruncatedTowardZero)
{
    press({10, 10});
    drag({10.9, 8.3});
    EXPECT_EQ(view.deltaX(), 0);
    EXPECT_EQ(view.deltaY(), -1);
}

TEST_F(ViewEvents, LeftPressClearsDragsButNotZoom)
{
    press({10, 10}, Qt::RightButton);
    drag({15, 9}, Qt::RightButton);
    EXPECT_EQ(view.rdeltaX(), 5);
    EXPECT_EQ(view.rdeltaY(), -1);
    release({15, 9}, Qt::RightButton);
    wheel({0, 240});
    EXPECT_EQ(view.rdeltaX(), 5); // a release leaves the values
    EXPECT_EQ(view.rdeltaY(), -1);
    EXPECT_EQ(view.zoom(), 2);
    press({20, 20});
    EXPECT_EQ(view.rdeltaX(), 0);
    EXPECT_EQ(view.rdeltaY(), 0);
    EXPECT_EQ(view.deltaX(), 0);
    EXPECT_EQ(view.zoom(), 2);
}

TEST_F(ViewEvents, LeftDragKeepsItsValuesAfterRelease)
{
    press({10, 10});
    drag({13, 14});
    release({13, 14});
    EXPECT_EQ(view.deltaX(), 3);
    EXPECT_EQ(view.deltaY(), 4);
    drag({30, 30}, Qt::NoButton); // a move without a button changes nothing
    EXPECT_EQ(view.deltaX(), 3);
}

// A notch of 120 counts 1 and so do 10 touchpad pixels, with fractions cut towards zero: −359 /
// 120 gives −2. Each event replaces the last value, so half a notch sets it to 0. Sideways turning
// does not count.
TEST_F(ViewEvents, WheelTakesNotchesOrTouchpadPixels)
{
    wheel({0, 360});
    EXPECT_EQ(view.zoom(), 3);
    wheel({0, -120});
    EXPECT_EQ(view.zoom(), -1);
    wheel({0, 60});
    EXPECT_EQ(view.zoom(), 0);
    wheel({0, 240}, {0, 25});
    EXPECT_EQ(view.zoom(), 2);
    wheel({0, 0}, {0, 4}); // 0.4 stops a running zoom
    EXPECT_EQ(view.zoom(), 0);
    EXPECT_EQ(VLMTKView::wheelAmount({0, -359}, {}), -2);
    EXPECT_EQ(VLMTKView::wheelAmount({120, 0}, {}), 0);
}

TEST_F(ViewEvents, QuietWheelStopsTheZoom)
{
    wheel({0, 240});
    EXPECT_EQ(view.zoom(), 2);
    // 40 ms without a wheel event is too short to end the zoom; it has to end within the second
    // that follows.
    QTest::qWait(40);
    EXPECT_EQ(view.zoom(), 2);
    EXPECT_TRUE(waitFor([&] { return view.zoom() == 0; }, 1000));
}

// The drag values 3 and 4 serve as markers: had the activating click reached the view, its press
// would have cleared them and its drag set 5 and 5. They stay until the next press in the active
// window.
TEST_F(ViewEvents, ClickThatActivatesTheWindowIsNotDelivered)
{
    press({10, 10});
    drag({13, 14});
    release({13, 14});
    QWidget other;
    other.resize(32, 32);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(waitFor([&] { return !view.isActiveWindow(); }));
    press({20, 20});
    drag({25, 25});
    EXPECT_EQ(view.deltaX(), 3);
    EXPECT_EQ(view.deltaY(), 4);
    release({25, 25});
    ASSERT_TRUE(waitFor([&] { return view.isActiveWindow(); }));
    press({20, 20});
    EXPECT_EQ(view.deltaX(), 0);
}

TEST_F(ViewEvents, IdleViewStopsDrawingAndInputResumes)
{
    // Waiting for a first frame as well keeps a view that has not begun to draw from passing as
    // idle.
    ASSERT_TRUE(waitFor([&] { return delegate.frames > 0 && !view.isDrawingContinuously(); }));
    const int settled = delegate.frames;
    QTest::qWait(100);
    EXPECT_EQ(delegate.frames, settled);

    delegate.poke();
    ASSERT_TRUE(waitFor([&] { return delegate.frames > settled; }));
    ASSERT_TRUE(waitFor([&] { return !view.isDrawingContinuously(); }));

    press({10, 10});
    drag({12, 10});
    const int dragging = delegate.frames;
    // Three more frames without further input show that the view draws continuously and not once
    // per event.
    EXPECT_TRUE(waitFor([&] { return delegate.frames >= dragging + 3; }));
    EXPECT_TRUE(view.isDrawingContinuously());
    press({12, 10}); // clears the deltas: the view goes idle again
    EXPECT_TRUE(waitFor([&] { return !view.isDrawingContinuously(); }));
}

TEST_F(ViewEvents, DelegateHearsTheDrawableSizeInPixels)
{
    view.resize(80, 50);
    ASSERT_TRUE(waitFor([&] { return delegate.size.width() > 0 && delegate.size == view.drawableSize(); }));
    // On a display with a scale of 2 the delegate hears 160 × 100 for a view of 80 × 50.
    EXPECT_EQ(delegate.size, QSizeF(80, 50) * view.devicePixelRatioF());
}

TEST_F(ViewEvents, RendererFollowsADragOnceAndStops)
{
    VLRenderer2D renderer(&view, makeVolume(4, 4, 1, [](auto, auto, auto) { return int16_t(0); }));
    view.setDelegate(&renderer);
    press({10, 10});
    drag({12, 10});
    drag({15, 8});
    // The two moves add up to 5 right and 2 up. Right widens the window from 1384 to 1389, up
    // raises the level from 738 to 740, whether the moves fall into one frame or two.
    EXPECT_TRUE(waitFor([&] { return renderer.ww() == 1384 + 5 && renderer.wl() == 738 + 2; }));
    EXPECT_TRUE(waitFor([&] { return !view.isDrawingContinuously(); }));
    // Later frames would add the same movement again if the first had not taken it; the values
    // must hold still.
    QTest::qWait(100);
    EXPECT_EQ(renderer.ww(), 1384 + 5);
    EXPECT_EQ(renderer.wl(), 738 + 2);
    // The renderer is local and dies before the view, so the view must be given its old delegate
    // first.
    view.setDelegate(&delegate);
}

// Sums keep moves that arrive between two frames from being lost: 4 and then 3.5, cut to 3, make
// 7. Pressing the right button leaves the left sums alone, so one frame can take both.
TEST_F(ViewEvents, DragMovementIsSummedUntilAFrameTakesIt)
{
    press({10, 10});
    drag({14, 11});
    drag({17.5, 11}, Qt::LeftButton);
    press({17.5, 11}, Qt::RightButton);
    drag({15, 13}, Qt::RightButton);
    EXPECT_EQ(view.deltas().dragX, 7);
    EXPECT_EQ(view.deltas().dragY, 1);
    EXPECT_EQ(view.deltas().rdragX, -2);
    EXPECT_EQ(view.deltas().rdragY, 2);
    view.grabFramebuffer(); // one frame
    EXPECT_EQ(view.deltas().dragX, 0);
    EXPECT_EQ(view.deltas().rdragY, 0);
    EXPECT_EQ(view.deltaX(), 3); // the rates stay
    EXPECT_EQ(view.rdeltaX(), -2);
}

TEST_F(ViewEvents, RenderersDrawIntoTheView)
{
    const auto volume = makeVolume(8, 8, 8, [](auto, auto, auto) { return int16_t(3000); });
    VLRenderer2D flat(&view, volume);
    flat.setWl(1500);
    flat.setWw(3000);
    view.setDelegate(&flat);
    // Called by hand so that the renderer knows its size before the first grab.
    flat.drawableSizeWillChange(&view, view.drawableSize());
    const QImage slice = view.grabFramebuffer();
    EXPECT_EQ(slice.pixel(slice.width() / 2, slice.height() / 2), qRgb(255, 255, 255));
    // In a view of 64 × 48 the slice is 48 wide, which leaves 8 empty columns on either side.
    EXPECT_EQ(slice.pixel(0, slice.height() / 2), qRgb(0, 0, 0)); // beside the square slice

    VLRenderer3D solid(&view, volume);
    solid.setWl(1500);
    solid.setWw(3000);
    view.setDelegate(&solid);
    solid.drawableSizeWillChange(&view, view.drawableSize());
    const QImage cube = view.grabFramebuffer();
    EXPECT_GT(qRed(cube.pixel(cube.width() / 2, cube.height() / 2)), 128);
    EXPECT_EQ(cube.pixel(0, 0), qRgb(0, 0, 0));
    view.setDelegate(&delegate);
}

namespace {

// Reads the first argument of a recorded signal, which has to be a position; index picks the
// emission, oldest first.
QPointF pixelOf(const QSignalSpy &spy, int index = 0) { return spy.at(index).at(0).toPointF(); }

} // namespace

// Steps keep their fractions between events, zoom does not, so the rows depend on their order. Two
// half turns of 60 report nothing and then 1 step, while zoom stays 0 both times. On the touchpad,
// 10 pixels report no step, and the 20 that follow report 2 with their help.
TEST_F(ViewEvents, PlainWheelStepsWholeNotchesAndStillRecordsZoom)
{
    QSignalSpy steps(&view, &VLMTKView::wheelStepped);
    QSignalSpy zooms(&view, &VLMTKView::zoomRequested);
    const struct {
        QPoint angle, pixels;
        QList<int> expected; // the steps this event reports
        qint64 zoom;         // what it records for the 3D view, as before
    } cases[] = {
        {{0, 240}, {}, {2}, 2},    {{0, 60}, {}, {}, 0},       {{0, 60}, {}, {1}, 0},
        {{0, -120}, {}, {-1}, -1}, {{0, 0}, {0, 10}, {}, 1},   {{0, 0}, {0, 20}, {2}, 2},
    };
    for (const auto &c : cases) {
        // The spy collects over its whole life; clearing it leaves just the steps of this event.
        steps.clear();
        wheel(c.angle, c.pixels);
        QList<int> reported;
        for (const QList<QVariant> &signal : steps)
            reported << signal.at(0).toInt();
        EXPECT_EQ(reported, c.expected) << c.angle.y() << " " << c.pixels.y();
        EXPECT_EQ(view.zoom(), c.zoom);
    }
    EXPECT_EQ(zooms.count(), 0);
}

TEST_F(ViewEvents, PageAndArrowKeysStepAsTheWheelDoes)
{
    QSignalSpy steps(&view, &VLMTKView::wheelStepped);
    for (int key : {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Down}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
    }
    QList<int> reported;
    for (const QList<QVariant> &signal : steps)
        reported << signal.at(0).toInt();
    EXPECT_EQ(reported, QList<int>({1, 1, -1, -1}));
}

// Notches multiply: two up ask for zoomPerNotch squared, one down for its inverse, so equal turns
// up and down cancel out. A pinch reports the change in scale, so 0.5 asks for a factor of 1.5.
// None of these may also step through slices.
TEST_F(ViewEvents, ControlWheelAndPinchAskToZoomAboutThePointer)
{
    QSignalSpy steps(&view, &VLMTKView::wheelStepped);
    QSignalSpy zooms(&view, &VLMTKView::zoomRequested);
    wheel({0, 240}, {}, Qt::ControlModifier);
    ASSERT_EQ(zooms.count(), 1);
    EXPECT_EQ(pixelOf(zooms), QPointF(10, 10) * view.devicePixelRatioF());
    EXPECT_DOUBLE_EQ(zooms.at(0).at(1).toDouble(), VLMTKView::zoomPerNotch * VLMTKView::zoomPerNotch);
    EXPECT_EQ(view.zoom(), 2); // the 3D view's value is recorded as before
    wheel({0, -120}, {}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(zooms.at(1).at(1).toDouble(), 1.0 / VLMTKView::zoomPerNotch);
    EXPECT_EQ(steps.count(), 0);

    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(20, 30),
                              QPointF(20, 30), view.mapToGlobal(QPointF(20, 30)), 0.5, QPointF());
    QCoreApplication::sendEvent(&view, &pinch);
    ASSERT_EQ(zooms.count(), 3);
    EXPECT_EQ(pixelOf(zooms, 2), QPointF(20, 30) * view.devicePixelRatioF());
    EXPECT_DOUBLE_EQ(zooms.at(2).at(1).toDouble(), 1.5);
}

TEST_F(ViewEvents, MiddleDragPansAndMiddleDoubleClickFits)
{
    QSignalSpy pans(&view, &VLMTKView::panned);
    QSignalSpy fits(&view, &VLMTKView::fitRequested);
    press({10, 10}, Qt::MiddleButton);
    drag({15, 7}, Qt::MiddleButton);
    drag({16, 9}, Qt::MiddleButton);
    release({16, 9}, Qt::MiddleButton);
    ASSERT_EQ(pans.count(), 2);
    // Each signal carries the movement since the last one, first (15 − 10, 7 − 10) and then (16 −
    // 15, 9 − 7), so a receiver has to add them up.
    EXPECT_EQ(pixelOf(pans, 0), QPointF(5, -3) * view.devicePixelRatioF());
    EXPECT_EQ(pixelOf(pans, 1), QPointF(1, 2) * view.devicePixelRatioF());
    EXPECT_EQ(view.deltas(), VLMouseDeltas{}); // window level and width untouched
    send(view, QEvent::MouseButtonDblClick, {16, 9}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(fits.count(), 1);
    send(view, QEvent::MouseButtonDblClick, {16, 9}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(fits.count(), 1);
}

TEST_F(ViewEvents, PointerMovesAreReportedWithOrWithoutAButton)
{
    QSignalSpy moves(&view, &VLMTKView::pointerMoved);
    drag({12, 13}, Qt::NoButton);
    press({12, 13});
    drag({20, 21});
    // The press between the two moves is not reported as a move.
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(pixelOf(moves, 0), QPointF(12, 13) * view.devicePixelRatioF());
    EXPECT_EQ(pixelOf(moves, 1), QPointF(20, 21) * view.devicePixelRatioF());
}

// While measuring, left-button events go out as signals and leave the drag values at 0, so the
// window does not change under the tool. Switching it off restores the usual drag, and the press
// count stays at 1.
TEST_F(ViewEvents, MeasuringTakesTheLeftButtonFromTheWindow)
{
    QSignalSpy pressed(&view, &VLMTKView::pointerPressed);
    QSignalSpy dragged(&view, &VLMTKView::pointerDragged);
    QSignalSpy released(&view, &VLMTKView::pointerReleased);
    view.setMeasuring(true);
    press({10, 10});
    drag({14, 12});
    release({14, 12});
    ASSERT_EQ(pressed.count(), 1);
    ASSERT_EQ(dragged.count(), 1);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(pixelOf(pressed), QPointF(10, 10) * view.devicePixelRatioF());
    EXPECT_EQ(pixelOf(dragged), QPointF(14, 12) * view.devicePixelRatioF());
    EXPECT_EQ(pixelOf(released), QPointF(14, 12) * view.devicePixelRatioF());
    EXPECT_EQ(view.deltas(), VLMouseDeltas{});

    view.setMeasuring(false);
    press({10, 10});
    drag({14, 12});
    release({14, 12});
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(view.deltaX(), 4);
    EXPECT_EQ(view.deltas().dragY, 2);
}

TEST_F(ViewEvents, RendererZoomsPansAndFitsTheSlice)
{
    VLRenderer2D flat(&view, makeVolume(8, 8, 8, [](auto, auto, auto) { return int16_t(3000); }));
    flat.setWl(1500);
    flat.setWw(3000);
    view.setDelegate(&flat);
    flat.drawableSizeWillChange(&view, view.drawableSize());
    // Attached after the window level and width are set, so that only the redraws asked for by
    // zooming, panning and fitting are counted.
    QSignalSpy redraws(&flat, &VLMTKViewDelegate::displayNeeded);
    const QSizeF size = view.drawableSize();
    const QPointF centre(size.width() / 2, size.height() / 2);
    // Draws a new frame on each call and reads the middle of its left edge, so the result shows
    // the renderer's state at that moment.
    const auto leftEdge = [this] {
        const QImage picture = view.grabFramebuffer();
        return picture.pixel(0, picture.height() / 2);
    };
    EXPECT_EQ(leftEdge(), qRgb(0, 0, 0)); // the square slice leaves the sides empty
    // Doubled about the centre, the slice is 96 wide in a view of 64 and covers both sides.
    flat.zoomAbout(centre, 2.0);
    EXPECT_EQ(flat.state().zoom, 2.0);
    EXPECT_EQ(flat.paneMapping().zoom, 2.0);
    EXPECT_EQ(leftEdge(), qRgb(255, 255, 255));
    flat.panBy(QPointF(size.width(), 0)); // the slice moves off to the right
    EXPECT_EQ(leftEdge(), qRgb(0, 0, 0));
    flat.fit();
    EXPECT_EQ(flat.state().zoom, 1.0);
    EXPECT_EQ(flat.state().pan, glm::dvec2(0.0));
    // One request each for zoomAbout, panBy and fit.
    EXPECT_EQ(redraws.count(), 3);
    view.setDelegate(&delegate);
}
