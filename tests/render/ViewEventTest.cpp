#include "RenderFixtures.h"
#include "VLMTKView.h"
#include "VLMTKViewDelegate.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts frames and needs one only when poked or dragged.
class CountingDelegate : public VLMTKViewDelegate {
public:
    int frames = 0;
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
    bool needsFrame(const VLMouseDeltas &d) const override { return dirty || d.deltaX != 0 || d.deltaY != 0; }
    void releaseGL() override {}
    void poke()
    {
        dirty = true;
        emit displayNeeded();
    }
};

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
        send(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void wheel(QPoint angle, QPoint pixels = {})
    {
        QWheelEvent event(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    }

    CountingDelegate delegate;
    VLMTKView view;
};

} // namespace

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
    QTest::qWait(40);
    EXPECT_EQ(view.zoom(), 2);
    EXPECT_TRUE(waitFor([&] { return view.zoom() == 0; }, 1000));
}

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
    EXPECT_TRUE(waitFor([&] { return delegate.frames >= dragging + 3; }));
    EXPECT_TRUE(view.isDrawingContinuously());
    press({12, 10}); // clears the deltas: the view goes idle again
    EXPECT_TRUE(waitFor([&] { return !view.isDrawingContinuously(); }));
}

TEST_F(ViewEvents, DelegateHearsTheDrawableSizeInPixels)
{
    view.resize(80, 50);
    ASSERT_TRUE(waitFor([&] { return delegate.size.width() > 0 && delegate.size == view.drawableSize(); }));
    EXPECT_EQ(delegate.size, QSizeF(80, 50) * view.devicePixelRatioF());
}

TEST_F(ViewEvents, RendererFollowsADragOnceAndStops)
{
    VLRenderer2D renderer(&view, makeVolume(4, 4, 1, [](auto, auto, auto) { return int16_t(0); }));
    view.setDelegate(&renderer);
    press({10, 10});
    drag({12, 10});
    drag({15, 8});
    EXPECT_TRUE(waitFor([&] { return renderer.ww() == 1384 + 5 && renderer.wl() == 738 + 2; }));
    EXPECT_TRUE(waitFor([&] { return !view.isDrawingContinuously(); }));
    QTest::qWait(100);
    EXPECT_EQ(renderer.ww(), 1384 + 5);
    EXPECT_EQ(renderer.wl(), 738 + 2);
    view.setDelegate(&delegate);
}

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
    flat.drawableSizeWillChange(&view, view.drawableSize());
    const QImage slice = view.grabFramebuffer();
    EXPECT_EQ(slice.pixel(slice.width() / 2, slice.height() / 2), qRgb(255, 255, 255));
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
