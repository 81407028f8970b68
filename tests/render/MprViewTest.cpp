/*
 * Sends mouse, wheel, key and pinch events to a shown multi-planar view and checks what they do to
 * its state, its signals and its rendered picture. The fixture builds a fresh view per test, waits
 * until its window is exposed and then loads a small bright box. Its helpers turn pane pixels into
 * widget positions through the current pane rectangles, so a position has to be computed anew
 * after a resize. Events are delivered directly, and the state can be read as soon as a helper
 * returns.
 */
#include "RenderFixtures.h"
#include "VLMprView.h"
#include "VLRenderer3D.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

namespace {

// 40 × 30 × 20 voxels of 0.5 × 0.5 × 2 mm, bright inside a margin of 4
// voxels and dark outside, so every pane shows something in its middle.
std::shared_ptr<VLData> box()
{
    return makeVolume(
        40, 30, 20,
        [](uint64_t x, uint64_t y, uint64_t z) {
            // The upper limits leave four voxels as well: 40 − 4 = 36, 30 − 4 = 26, 20 − 4 = 16.
            // The central voxel (20, 15, 10), where the crosshair starts, is bright, and the
            // bright slices are 4 to 15.
            const bool inside = x >= 4 && x < 36 && y >= 4 && y < 26 && z >= 4 && z < 16;
            return int16_t(inside ? 1000 : 0);
        },
        0.5f, 0.5f, 2.0f);
}

glm::dvec2 toGlm(QPointF p)
{
    return glm::dvec2(p.x(), p.y());
}

// GoogleTest makes a new object for each test, so neither view nor volume carries over. The view
// is a member and is built before SetUp runs; the Qt application object has to exist by then.
class MprViewEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(600, 200);
        // Level, then width: greys run from 0 to 1000, so the dark voxels come out black and the
        // bright ones white.
        view.setWindow(500, 1000);
        view.show();
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with an
        // unexposed window or without a volume.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(view.setVolume(box(), false, 2));
        firstCrosshair = view.state().crosshair();
    }

    // A widget position from a pixel of a pane.
    QPointF at(VLPlane pane, glm::dvec2 pixel) const
    {
        // Pane pixels start at the pane's own corner: pixel (50, 50) of the coronal pane, whose
        // left edge is at 200, is widget position (250, 50).
        return QPointF(view.paneRect(pane).topLeft()) + QPointF(pixel.x, pixel.y);
    }
    glm::dvec2 pixelOf(VLPlane pane, QPointF position) const
    {
        return toGlm(position - QPointF(view.paneRect(pane).topLeft()));
    }
    QPointF centreOf(VLPlane pane) const { return at(pane, view.state().lines(pane).centre); }

    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // button is the one that changed, held the ones down afterwards, as Qt reports them: a
        // move has no button of its own, and a release no longer holds the one let go. sendEvent
        // runs the handler before it returns and takes no ownership, so the event can live on the
        // stack.
        QMouseEvent event(type, p, view.mapToGlobal(p), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, from, button, button);
        // Two moves make up one drag, so a handler that adds up increments and one that measures
        // from the press must come to the same end.
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    void wheel(QPointF p, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt counts a wheel in eighths of a degree and a usual notch is 15°, so an angle of 120 is
        // one notch. The pixel delta stays empty, leaving the angle as the only measure.
        QWheelEvent event(p, view.mapToGlobal(p), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    }
    void key(int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    VLMprView view;
    glm::dvec3 firstCrosshair{0.0};
};

} // namespace

TEST_F(MprViewEvents, ThreePanesSideBySideShowTheVolume)
{
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal}) {
        EXPECT_EQ(view.paneRect(pane).size(), QSize(200, 200));
        EXPECT_EQ(view.state().mapping(pane).zoom, 1.0);
    }
    EXPECT_EQ(view.paneRect(VLPlane::coronal).left(), 200);
    const QImage picture = view.grabFramebuffer();
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal}) {
        const QPoint middle = view.paneRect(pane).center() + QPoint(20, 20); // clear of the crosshair
        EXPECT_GT(qGray(picture.pixel(middle)), 200) << int(pane);
    }
    // The axial slice is 40 × 0.5 = 20 mm wide on 200 pixels, so pixel 2 is 0.2 mm in and falls in
    // the outermost voxel, within the dark margin.
    EXPECT_EQ(qGray(picture.pixel(2, 100)), 0);
}

// A window width narrower than the widget once cut the picture short: the
// width of the grey window must never stand in for the widget's own.
TEST_F(MprViewEvents, ANarrowWindowWidthStillShowsEveryPane)
{
    view.setWindow(500, 100);
    const QImage picture = view.grabFramebuffer();
    ASSERT_EQ(picture.width(), 600);
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal}) {
        const QPoint middle = view.paneRect(pane).center() + QPoint(20, 20);
        EXPECT_GT(qGray(picture.pixel(middle)), 200) << int(pane);
    }
}

// Panes are redrawn only when their picture changes; a new volume of the
// same shape, a new window and a step all change it.
TEST_F(MprViewEvents, KeptPanePicturesFollowEveryChange)
{
    const QPoint axialMiddle = view.paneRect(VLPlane::axial).center() + QPoint(20, 20);
    ASSERT_GT(qGray(view.grabFramebuffer().pixel(axialMiddle)), 200);
    view.setWindow(5000, 1000);
    EXPECT_EQ(qGray(view.grabFramebuffer().pixel(axialMiddle)), 0);
    view.setWindow(500, 1000);
    ASSERT_GT(qGray(view.grabFramebuffer().pixel(axialMiddle)), 200);
    // The crosshair starts at slice 10, and 8 slices either way give 18 or 2, both outside the
    // bright 4 to 15.
    wheel(at(VLPlane::axial, {50, 50}), 8 * 120); // 8 slices of 2 mm: out of the bright box
    EXPECT_EQ(qGray(view.grabFramebuffer().pixel(axialMiddle)), 0);
    // The new volume puts the crosshair back on the central voxel, where the old one was bright.
    // Black in all three panes can therefore only come from the new samples.
    ASSERT_TRUE(view.setVolume(makeVolume(40, 30, 20, [](uint64_t, uint64_t, uint64_t) { return int16_t(0); },
                                          0.5f, 0.5f, 2.0f),
                               false, 2));
    const QImage dark = view.grabFramebuffer();
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal})
        EXPECT_EQ(qGray(dark.pixel(view.paneRect(pane).center() + QPoint(20, 20))), 0) << int(pane);
}

TEST_F(MprViewEvents, DraggingTheCentreMovesTheOtherPlanes)
{
    QSignalSpy slices(&view, &VLMprView::sliceIndexChanged);
    const glm::dvec3 before = view.state().crosshair();
    const double axialOffset = glm::dot(view.state().mapping(VLPlane::axial).normal, before);
    const QPointF from = centreOf(VLPlane::axial);
    drag(from, from + QPointF(30, -20));
    const glm::dvec3 after = view.state().crosshair();
    const VLPaneMapping &axial = view.state().mapping(VLPlane::axial);
    EXPECT_NEAR(glm::length(axial.pixelFromPatient(after) - pixelOf(VLPlane::axial, from + QPointF(30, -20))), 0.0,
                1e-6);
    EXPECT_NEAR(glm::dot(axial.normal, after), axialOffset, 1e-9); // the axial plane stays
    // At 0.1 mm per pixel the drag of √(30² + 20²) = 36.06 pixels moves the crosshair 3.6 mm, well
    // short of the edges where it would be held.
    EXPECT_NEAR(glm::length(after - before), std::hypot(30.0, 20.0) * axial.millimetresPerPixel(), 1e-6);
    // The coronal and sagittal planes pass through the new centre.
    for (VLPlane pane : {VLPlane::coronal, VLPlane::sagittal}) {
        const VLPaneMapping &m = view.state().mapping(pane);
        EXPECT_NEAR(glm::dot(m.normal, m.centre - after), 0.0, 1e-9);
    }
    EXPECT_EQ(slices.count(), 0); // z did not change
}

TEST_F(MprViewEvents, DraggingAHandleTiltsTheOtherPlanes)
{
    const VLMprState::Lines lines = view.state().lines(VLPlane::axial);
    ASSERT_GT(lines.handleCount, 0u);
    const glm::dvec2 handle = lines.handles[0];
    // Turning (x, y) into (−y, x) is a quarter turn, clockwise with y down. Half of that plus half
    // the original arm points 45° on, at 0.71 of the radius; the shorter radius does not matter,
    // as the tilt takes only the angle.
    const glm::dvec2 turned = lines.centre + glm::dvec2(-(handle - lines.centre).y, (handle - lines.centre).x) * 0.5 +
                              (handle - lines.centre) * 0.5;
    drag(at(VLPlane::axial, handle), at(VLPlane::axial, turned));
    EXPECT_TRUE(view.state().oblique());
    const glm::dvec3 axialNormal = view.state().mapping(VLPlane::axial).normal;
    // The tilt turns about the axial normal: the others stay perpendicular to it.
    EXPECT_NEAR(glm::dot(view.state().mapping(VLPlane::coronal).normal, axialNormal), 0.0, 1e-9);
    view.resetOrientation();
    EXPECT_FALSE(view.state().oblique());
}

TEST_F(MprViewEvents, WheelStepsOneVoxelAlongTheNormal)
{
    QSignalSpy slices(&view, &VLMprView::sliceIndexChanged);
    const int64_t slice = view.state().sliceIndex();
    const glm::dvec3 before = view.state().crosshair();
    wheel(at(VLPlane::axial, {50, 50}), 120);
    const glm::dvec3 moved = view.state().crosshair() - before;
    EXPECT_NEAR(glm::length(moved), 2.0, 1e-9); // the z spacing
    EXPECT_EQ(std::abs(view.state().sliceIndex() - slice), 1);
    ASSERT_EQ(slices.count(), 1);
    EXPECT_EQ(slices.at(0).at(0).toLongLong(), view.state().sliceIndex());

    // A wheel needs no click to pick its pane: the one under the pointer steps along its own
    // normal and becomes the active pane.
    wheel(at(VLPlane::sagittal, {50, 50}), -120);
    EXPECT_NEAR(glm::length(view.state().crosshair() - before - moved), 0.5, 1e-9); // the x spacing
    EXPECT_EQ(view.activePane(), VLPlane::sagittal);
}

TEST_F(MprViewEvents, CtrlWheelZoomsAboutTheCursor)
{
    const glm::dvec2 pixel(150, 60);
    const glm::dvec3 under = view.state().mapping(VLPlane::coronal).patientFromPixel(pixel);
    wheel(at(VLPlane::coronal, pixel), 120, Qt::ControlModifier);
    const VLPaneMapping &coronal = view.state().mapping(VLPlane::coronal);
    // One notch multiplies the zoom by 1.25, and only in the pane under the cursor.
    EXPECT_NEAR(coronal.zoom, 1.25, 1e-9);
    EXPECT_NEAR(glm::length(coronal.pixelFromPatient(under) - pixel), 0.0, 1e-6);
    EXPECT_EQ(view.state().mapping(VLPlane::axial).zoom, 1.0);
}

TEST_F(MprViewEvents, PinchZoomsAboutItsCentre)
{
    const glm::dvec2 pixel(60, 140);
    const QPointF p = at(VLPlane::sagittal, pixel);
    const glm::dvec3 under = view.state().mapping(VLPlane::sagittal).patientFromPixel(pixel);
    // Qt reports a pinch as an increment, not a factor: 0.5 asks for 1 + 0.5 = 1.5 times the zoom.
    // The 2 is the number of fingers.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p,
                              view.mapToGlobal(p), 0.5, QPointF(), 1);
    QCoreApplication::sendEvent(&view, &pinch);
    const VLPaneMapping &sagittal = view.state().mapping(VLPlane::sagittal);
    EXPECT_NEAR(sagittal.zoom, 1.5, 1e-9);
    EXPECT_NEAR(glm::length(sagittal.pixelFromPatient(under) - pixel), 0.0, 1e-6);
}

TEST_F(MprViewEvents, MiddleDragPansAndMiddleDoubleClickFits)
{
    const glm::dvec2 pixel(80, 90);
    const glm::dvec3 under = view.state().mapping(VLPlane::axial).patientFromPixel(pixel);
    const glm::dvec3 crosshair = view.state().crosshair();
    drag(at(VLPlane::axial, pixel), at(VLPlane::axial, pixel + glm::dvec2(25, -10)), Qt::MiddleButton);
    const VLPaneMapping &axial = view.state().mapping(VLPlane::axial);
    EXPECT_NEAR(glm::length(axial.pixelFromPatient(under) - (pixel + glm::dvec2(25, -10))), 0.0, 1e-6);
    EXPECT_EQ(view.state().crosshair(), crosshair);

    // Two notches take the zoom away from 1 on top of the pan from the drag, so the double-click
    // has both to undo.
    wheel(at(VLPlane::axial, pixel), 240, Qt::ControlModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at(VLPlane::axial, pixel),
                      view.mapToGlobal(at(VLPlane::axial, pixel)), Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &twice);
    EXPECT_EQ(view.state().mapping(VLPlane::axial).zoom, 1.0);
    EXPECT_EQ(view.state().mapping(VLPlane::axial).pan, glm::dvec2(0.0));
}

TEST_F(MprViewEvents, LeftDragAwayFromTheCrosshairSetsTheWindow)
{
    QSignalSpy window(&view, &VLMprView::windowChanged);
    // The crosshair crosses close to the middle of the pane, so (20, 180) is far from its centre
    // and both lines, and the press does not grab them.
    const QPointF from = at(VLPlane::axial, {20, 180});
    drag(from, from + QPointF(40, -30));
    // One unit per pixel: 30 up raises the level by 30, and 40 to the right widens the window by
    // 40.
    EXPECT_EQ(view.windowLevel(), 500 + 30);
    EXPECT_EQ(view.windowWidth(), 1000 + 40);
    ASSERT_GE(window.count(), 1);
    EXPECT_EQ(window.last().at(0).toLongLong(), 530);
    EXPECT_EQ(window.last().at(1).toLongLong(), 1040);
}

TEST_F(MprViewEvents, LengthToolMeasuresMillimetresAndDeleteRemovesIt)
{
    view.setToolMode(VLToolMode::length);
    const VLPaneMapping &axial = view.state().mapping(VLPlane::axial);
    const VLVolumeFrame &frame = view.state().frame();
    // Only the slice index is taken from the crosshair. Added to (10, 8, 0) and (30, 8, 0), it
    // puts both ends on the plane the axial pane shows.
    const glm::dvec3 z(0, 0, frame.indexFromPatient(view.state().crosshair()).z);
    // From voxel (10, 8) to voxel (30, 8) on the axial plane: 20 voxels of 0.5 mm.
    const glm::dvec2 a = axial.pixelFromPatient(frame.patientFromIndex(glm::dvec3(10, 8, 0) + z));
    const glm::dvec2 b = axial.pixelFromPatient(frame.patientFromIndex(glm::dvec3(30, 8, 0) + z));
    drag(at(VLPlane::axial, a), at(VLPlane::axial, b));
    ASSERT_EQ(view.measurements().size(), 1u);
    EXPECT_NEAR(view.measurements()[0].lengthMillimetres(), 10.0, 1e-6);
    // A finished measurement stays selected, which lets Delete find it without a further click.
    EXPECT_EQ(view.measurementTool().selected(), 0);

    key(Qt::Key_Delete);
    EXPECT_TRUE(view.measurements().empty());
}

// A quick second click arrives as a double-click; it still places the vertex.
TEST_F(MprViewEvents, AngleToolTakesThreeClicksEvenQuickOnes)
{
    view.setToolMode(VLToolMode::angle);
    // The arms run 60 pixels left and 60 up from the vertex. Pane pixels are square in
    // millimetres, so the right angle on the screen is also 90° in the patient.
    const QPointF end1 = at(VLPlane::axial, {40, 100});
    const QPointF vertex = at(VLPlane::axial, {100, 100});
    const QPointF end2 = at(VLPlane::axial, {100, 40});
    mouse(QEvent::MouseButtonPress, end1, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, end1, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseMove, vertex, Qt::NoButton, Qt::NoButton);
    // Qt sends this in place of the second press, not after it. A tool that listened to presses
    // alone would miss the vertex and take end2 for it.
    mouse(QEvent::MouseButtonDblClick, vertex, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, vertex, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseMove, end2, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, end2, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, end2, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(view.measurements().size(), 1u);
    EXPECT_EQ(view.measurements()[0].kind, VLMeasurementKind::angle);
    EXPECT_NEAR(view.measurements()[0].angleDegrees(), 90.0, 1e-6);
}

TEST_F(MprViewEvents, EscapeDropsAnAngleBeingDrawn)
{
    view.setToolMode(VLToolMode::angle);
    const QPointF p = at(VLPlane::coronal, {40, 40});
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(view.measurementTool().drawing());
    key(Qt::Key_Escape);
    EXPECT_FALSE(view.measurementTool().drawing());
    EXPECT_TRUE(view.measurements().empty());
}

TEST_F(MprViewEvents, ANewVolumeResetsTheViewAndClearsMeasurements)
{
    view.setToolMode(VLToolMode::length);
    drag(at(VLPlane::axial, {20, 20}), at(VLPlane::axial, {90, 20}));
    wheel(at(VLPlane::axial, {50, 50}), 120, Qt::ControlModifier);
    // Three notches take the crosshair three slices away, so that zoom, crosshair and measurements
    // all differ from a fresh view before the next volume arrives.
    wheel(at(VLPlane::axial, {50, 50}), 360);
    ASSERT_EQ(view.measurements().size(), 1u);

    std::shared_ptr<VLData> next = box();
    ASSERT_TRUE(view.setVolume(next, false, 2));
    EXPECT_TRUE(view.measurements().empty());
    EXPECT_EQ(view.state().volume(), next);
    EXPECT_EQ(view.state().mapping(VLPlane::axial).zoom, 1.0);
    EXPECT_EQ(view.state().crosshair(), firstCrosshair);
}

TEST_F(MprViewEvents, OneSliceDisablesCoronalAndSagittal)
{
    ASSERT_TRUE(view.setVolume(makeVolume(16, 16, 1, [](uint64_t, uint64_t, uint64_t) { return int16_t(100); }),
                               false, 2));
    EXPECT_FALSE(view.paneRect(VLPlane::axial).isEmpty());
    EXPECT_TRUE(view.paneRect(VLPlane::coronal).isEmpty());
    EXPECT_TRUE(view.paneRect(VLPlane::sagittal).isEmpty());
    EXPECT_FALSE(view.state().paneNote(VLPlane::coronal).empty());
    view.setShow3D(true);
    EXPECT_FALSE(view.renderer3D()); // as the 3D viewer, the 3D pane refuses it
    view.grabFramebuffer();          // draws the notes without trouble
}

TEST_F(MprViewEvents, AnRgbVolumeIsRefused)
{
    QSignalSpy messages(&view, &VLMprView::statusMessage);
    // The second argument marks a colour volume. Refusing it also drops the volume loaded in
    // SetUp, as the empty state below shows, so a caller must not expect the earlier picture to
    // remain.
    EXPECT_FALSE(view.setVolume(box(), true, 0));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "MPR is not available for colour (RGB) volumes");
    EXPECT_TRUE(view.paneRect(VLPlane::axial).isEmpty());
    EXPECT_FALSE(view.state().volume());
    view.grabFramebuffer();
}

TEST_F(MprViewEvents, MovesReportTheVoxelUnderThePointer)
{
    QSignalSpy probes(&view, &VLMprView::probed);
    const QPointF p = centreOf(VLPlane::axial);
    mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(probes.count(), 1);
    const QString text = probes.at(0).at(0).toString();
    EXPECT_TRUE(text.startsWith("voxel ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" · 1000")) << text.toStdString();
    // The slice is 15 mm high in a pane of 20 mm, which leaves 25 pixels free above and below.
    // Leaving the volume reports an empty text instead of nothing, so a display of the last
    // reading can be cleared.
    mouse(QEvent::MouseMove, at(VLPlane::axial, {1, 1}), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(probes.last().at(0).toString(), QString()); // outside the volume
}

TEST_F(MprViewEvents, TheThreeDPaneTakesTheFourthQuarter)
{
    view.setShow3D(true);
    view.resize(400, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.paneRect(VLPlane::sagittal), QRect(0, 200, 200, 200));
    EXPECT_EQ(view.paneAt(QPointF(300, 300)), VLMprView::pane3D);
    ASSERT_TRUE(view.renderer3D());
    const float yrot = view.renderer3D()->yrot();
    const QImage before = view.grabFramebuffer();
    drag(QPointF(300, 300), QPointF(340, 300));
    view.grabFramebuffer();
    EXPECT_NE(view.renderer3D()->yrot(), yrot);
    EXPECT_GT(qGray(before.pixel(300, 300)), 0);

    const float zoom = view.renderer3D()->zoom();
    wheel(QPointF(300, 300), 240);
    // Read after the wheel and just before the right-button drag, so the difference of 20 comes
    // from that drag's 10 pixels alone.
    const qint64 width3D = view.renderer3D()->ww();
    drag(QPointF(300, 300), QPointF(310, 300), Qt::RightButton);
    view.grabFramebuffer();
    // An angle of 240 is two notches, and each adds 0.1 to the 3D zoom, whereas the panes multiply
    // theirs.
    EXPECT_NEAR(view.renderer3D()->zoom(), zoom + 0.2f, 1e-5);
    EXPECT_EQ(view.renderer3D()->ww(), width3D + 20); // as in the 3D window: twice the movement
    EXPECT_EQ(view.windowWidth(), 1000);                    // the panes' window stays
}
