// The main window's reading tools, driven by their keys and toolbars as a
// reader would: window presets and the automatic window, the cine film, tool
// modes, layouts and the value under the pointer.

#include "DicomFixture.h"
#include "MultiFrameFixture.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLCine.h"
#include "VLMeasurementOverlay.h"
#include "VLMTKView.h"
#include "VLMprView.h"
#include "VLRenderer2D.h"
#include "VLSlabToolbar.h"
#include "VLToolsToolbar.h"
#include "VLViewLayout.h"
#include "VLWindowMenu.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QCheckBox>
#include <QSpinBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Builds a fresh main window for each test, sends it key, mouse and wheel events, and reads the
// outcome back from the renderer, the labels, the toolbars and the multi-planar view. Tests that
// need a volume write DICOM files into the fixture's temporary folder and open them through the
// view controller; loading ends later, so they wait for a visible sign of the new volume, such as
// its depth. Events are delivered synchronously, so their effects are checked straight away. The
// controller pointer is borrowed from the window and is valid only while that window lives.
class ReadingTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window takes its layout from the settings when it is built, so they are cleared
        // first. Otherwise a test that ended in a multi-planar layout would hand it to the next
        // one, which expects the single view.
        QSettings().clear();
        makeWindow();
    }

    void TearDown() override
    {
        // The window goes before the fixture's folder, which is removed only when the members are
        // destroyed. The zero wait lets the event loop handle what closing has posted, so nothing
        // spills into the next test.
        window.reset();
        QApplication::closeAllWindows();
        QTest::qWait(0);
    }

    // A failed ASSERT returns from this function only, which is why it comes last in SetUp: the
    // test framework then skips the test body and the null or half-ready pointers are not used.
    void makeWindow()
    {
        window = std::make_unique<WindowController2D>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        vc = window->viewController();
        // Shortcuts of a window fire only while it is the active one, and activation may arrive
        // through the event loop. Without the wait the first key of a test could be lost.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window.get(); }));
    }

    // A series of 16 × 8 slices with samples 0 … 127, with the given attributes.
    void openSeries(int count, const std::map<DcmTagKey, std::string> &texts)
    {
        // Instance numbers start at 1 while the slider and the renderer count slices from 0, so
        // instance 1 is slice 0.
        for (int i = 1; i <= count; ++i) {
            DicomFixture slice = DicomFixture::ramp(8, 16);
            slice.texts[DCM_InstanceNumber] = std::to_string(i);
            // These are written after the instance number and over the fixture's own values, so a
            // caller can replace any attribute, as the MR test does with the modality.
            for (const auto &[tag, value] : texts)
                slice.texts[tag] = value;
            slice.save(dir / ("slice" + std::to_string(i) + ".dcm"));
        }
        // The spy must exist before the open, so that a message sent during loading is at hand for
        // the failure text below.
        QSignalSpy messages(vc, &ViewController2D::statusMessage);
        vc->openPath(QString::fromStdString(dir.path().string()));
        // The depth is the sign that loading has finished. It tells the new volume from the one
        // shown before only when their slice counts differ, which matters when choosing count.
        ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == static_cast<uint64_t>(count); }))
            << (messages.isEmpty() ? std::string() : messages.last().at(0).toString().toStdString());
    }

    void openCtWithTwoFileWindows(int count = 3)
    {
        // A backslash separates the values of one DICOM attribute, and values at the same position
        // belong together: SOFT is level 30 with width 350, BONE is level 300 with width 1500.
        openSeries(count, {{DCM_WindowCenter, "30\\300"},
                           {DCM_WindowWidth, "350\\1500"},
                           {DCM_WindowCenterWidthExplanation, "SOFT\\BONE"}});
    }

    void press(Qt::Key key) { QTest::keyClick(window.get(), key); }

    // Level comes first, then width. Expected pairs are written in the same order.
    std::pair<qint64, qint64> window2D() const { return {vc->renderer()->wl(), vc->renderer()->ww()}; }

    TempDir dir;
    std::unique_ptr<WindowController2D> window;
    ViewController2D *vc = nullptr;
};

} // namespace

TEST_F(ReadingTools, TheWindowMenuListsTheFileWindowsThenTheCtPresets)
{
    openCtWithTwoFileWindows();
    VLWindowMenu *menu = window->windowMenu();
    const QStringList expected{
        "SOFT (level 30, width 350)",         "BONE (level 300, width 1500)", "Brain (level 40, width 80)",
        "Subdural (level 75, width 215)",     "Stroke (level 40, width 40)",  "Lung (level -600, width 1500)",
        "Mediastinum (level 50, width 350)",  "Abdomen (level 40, width 400)", "Liver (level 60, width 160)",
        "Bone (level 400, width 1800)",
    };
    QStringList texts;
    // presetAction gives a null action past the last entry, which ends the loop without a separate
    // count.
    for (size_t i = 0; menu->presetAction(i); ++i)
        texts << menu->presetAction(i)->text();
    // The lists are compared as joined text so that a failure prints both in full; the size is
    // checked afterwards.
    EXPECT_EQ(texts.join('\n').toStdString(), expected.join('\n').toStdString());
    ASSERT_EQ(texts.size(), expected.size());
    // Number keys follow the list from 1, so index 8 (Liver) has key 9. Index 9, the tenth entry,
    // gets none, since 0 is kept for the file's first window.
    EXPECT_EQ(menu->presetAction(8)->shortcut(), QKeySequence(Qt::Key_9));
    EXPECT_TRUE(menu->presetAction(9)->shortcut().isEmpty());
}

TEST_F(ReadingTools, NumberKeysChooseAPresetAndZeroTheFileWindow)
{
    openCtWithTwoFileWindows();
    EXPECT_EQ(vc->fileWindow().wl, 30);
    // The two file windows take keys 1 and 2, so the CT presets start at key 3: key 6 is index 5,
    // Lung. Key 0 follows Liver here, so going back to 30 and 350 is a real change of window.
    const std::tuple<Qt::Key, qint64, qint64> cases[] = {
        {Qt::Key_2, 300, 1500}, {Qt::Key_3, 40, 80}, {Qt::Key_6, -600, 1500}, {Qt::Key_9, 60, 160},
        {Qt::Key_0, 30, 350},   {Qt::Key_1, 30, 350},
    };
    for (const auto &[key, level, width] : cases) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        press(key);
        EXPECT_EQ(window2D(), std::make_pair(level, width));
    }
}

TEST_F(ReadingTools, AnMrSeriesWithoutWindowsHasNoPresetsAndKeysDoNothing)
{
    openSeries(2, {{DCM_Modality, "MR"}});
    EXPECT_FALSE(window->windowMenu()->presetAction(0));
    // A window set by hand gives the key something to disturb: 10 and 20 must still be there after
    // it.
    vc->applyWindow(10, 20);
    press(Qt::Key_1);
    EXPECT_EQ(window2D(), std::make_pair(qint64(10), qint64(20)));
}

TEST_F(ReadingTools, AutoWindowSpansTheSliceFromItsFirstToItsNinetyNinthPercentile)
{
    openCtWithTwoFileWindows();
    // Samples 0 … 127: ranks 2 and 127 are 1 and 126.
    press(Qt::Key_W);
    // One and 99 per cent of 128 samples are 1.28 and 126.72, which round up to those ranks. The
    // width is 126 - 1 = 125, and the level is the lower value plus half the width in whole
    // numbers, 1 + 62 = 63.
    EXPECT_EQ(window2D(), std::make_pair(qint64(1 + 62), qint64(125)));
    EXPECT_EQ(vc->wlLabel()->text(), "WL: 63");
    EXPECT_EQ(vc->wwLabel()->text(), "WW: 125");
}

TEST_F(ReadingTools, SpaceStartsAndStopsTheFilmWhichLoopsAtTheEnd)
{
    openCtWithTwoFileWindows(3);
    QAction *play = window->toolsToolbar()->cineAction();
    // The key and the toolbar button share one state: after each press the timer and the button's
    // check mark must agree.
    press(Qt::Key_Space);
    EXPECT_TRUE(vc->cine()->isRunning());
    EXPECT_TRUE(play->isChecked());
    press(Qt::Key_Space);
    EXPECT_FALSE(vc->cine()->isRunning());
    EXPECT_FALSE(play->isChecked());

    // Calling stepCine directly moves the film by exactly one slice without waiting for its timer.
    // From slice 1 of 0 to 2 it goes to 2, then wraps to 0.
    vc->selectedZslider()->setValue(1);
    vc->stepCine();
    EXPECT_EQ(vc->renderer()->selectedZ(), 2);
    vc->stepCine();
    EXPECT_EQ(vc->renderer()->selectedZ(), 0);

    window->toolsToolbar()->cineRateBox()->setValue(40);
    EXPECT_EQ(vc->cine()->rate(), 40);
    // The film has to be running before the folder is opened again, or the stop checked below
    // would prove nothing.
    play->trigger();
    EXPECT_TRUE(vc->cine()->isRunning());
    // A new volume stops the film.
    vc->openPath(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(waitFor([&] { return !vc->cine()->isRunning(); }));
    EXPECT_FALSE(play->isChecked());
}

TEST_F(ReadingTools, ToolModesFollowTheirKeysAndTheToolbar)
{
    VLToolsToolbar *tools = window->toolsToolbar();
    // Escape stands last so that it leaves a measuring mode; pressed first, it would find the
    // window-level mode that the tools start in.
    const std::pair<Qt::Key, VLToolMode> keys[] = {
        {Qt::Key_L, VLToolMode::length},
        {Qt::Key_A, VLToolMode::angle},
        {Qt::Key_E, VLToolMode::ellipse},
        {Qt::Key_Escape, VLToolMode::windowLevel},
    };
    for (const auto &[key, mode] : keys) {
        press(key);
        EXPECT_EQ(tools->toolMode(), mode);
        EXPECT_TRUE(tools->toolAction(mode)->isChecked());
    }
    // The mode actions exclude each other: triggering one must clear the check mark of the mode
    // that was on.
    tools->toolAction(VLToolMode::angle)->trigger();
    EXPECT_EQ(tools->toolMode(), VLToolMode::angle);
    EXPECT_FALSE(tools->toolAction(VLToolMode::windowLevel)->isChecked());
}

TEST_F(ReadingTools, SlabKeysChangeThicknessAndMode)
{
    VLSlabToolbar *slab = window->slabToolbar();
    // Each press is a step of 5 mm, so two give 10. The three presses back go 5, 0 and 0 again:
    // the thickness stops at zero instead of turning negative.
    press(Qt::Key_BracketRight);
    press(Qt::Key_BracketRight);
    EXPECT_DOUBLE_EQ(slab->slab().millimetres, 10.0);
    press(Qt::Key_BracketLeft);
    press(Qt::Key_BracketLeft);
    press(Qt::Key_BracketLeft);
    EXPECT_DOUBLE_EQ(slab->slab().millimetres, 0.0);
    EXPECT_EQ(slab->slab().mode, VLSlabMode::maximum);
    // The cycle begins after maximum, the starting mode, and its third step returns there.
    const VLSlabMode cycle[] = {VLSlabMode::minimum, VLSlabMode::mean, VLSlabMode::maximum};
    for (VLSlabMode mode : cycle) {
        press(Qt::Key_M);
        EXPECT_EQ(slab->slab().mode, mode);
    }
}

TEST_F(ReadingTools, TheLayoutIsChosenInTheViewMenuAndKeptForTheNextStart)
{
    EXPECT_EQ(vc->viewLayout()->layout(), VLLayout::single);
    EXPECT_TRUE(window->layoutAction(int(VLLayout::single))->isChecked());
    openCtWithTwoFileWindows();
    window->layoutAction(int(VLLayout::mpr3D))->trigger();
    EXPECT_EQ(vc->viewLayout()->layout(), VLLayout::mpr3D);
    EXPECT_TRUE(vc->viewLayout()->mprView()->isVisible());
    EXPECT_TRUE(vc->viewLayout()->mprView()->show3D());
    // The single view and the multi-planar one take turns: showing one hides the other.
    EXPECT_FALSE(vc->view()->isVisible());
    window->layoutAction(int(VLLayout::mpr))->trigger();
    EXPECT_FALSE(vc->viewLayout()->mprView()->show3D());

    // Read before the next window draws anything: the layout comes back.
    WindowController2D next;
    // The first window is still open at this point, so the layout must have been stored when it
    // was chosen and not on closing. The menu's check mark has to follow the restored layout too.
    EXPECT_EQ(next.viewController()->viewLayout()->layout(), VLLayout::mpr);
    EXPECT_TRUE(next.layoutAction(int(VLLayout::mpr))->isChecked());
    EXPECT_EQ(QSettings().value("MainWindow/layout").toString(), "mpr");
}

TEST_F(ReadingTools, AnRgbVolumeIsRefusedByTheMultiPlanarLayouts)
{
    openCtWithTwoFileWindows();
    window->layoutAction(int(VLLayout::mpr))->trigger();
    ASSERT_EQ(vc->viewLayout()->layout(), VLLayout::mpr);

    // A colour volume opened in MPR brings the single view back, and MPR stays refused.
    DicomFixture colour = DicomFixture::rgb(4, 4);
    // Three samples for each of the 4 × 4 pixels, 48 bytes in all.
    colour.bytes.assign(4 * 4 * 3, 200);
    // A folder of its own keeps the colour file apart from the grey slices written to the
    // fixture's folder.
    const auto file = dir / "colour" / "rgb.dcm";
    std::filesystem::create_directories(file.parent_path());
    colour.save(file);
    QSignalSpy messages(vc, &ViewController2D::statusMessage);
    vc->openPath(QString::fromStdString(file.string()));
    // A photointerpret of 0 is taken as the sign that the colour volume has replaced the grey one.
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->photointerpret() == 0; }));
    EXPECT_EQ(vc->viewLayout()->layout(), VLLayout::single);
    EXPECT_TRUE(window->layoutAction(int(VLLayout::single))->isChecked());
    // Triggering a checkable action moves the check mark by itself, so a refusal has to put the
    // mark back on the single layout as well as leave the view alone.
    window->layoutAction(int(VLLayout::mpr3D))->trigger();
    EXPECT_EQ(vc->viewLayout()->layout(), VLLayout::single);
    EXPECT_TRUE(window->layoutAction(int(VLLayout::single))->isChecked());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().at(0).toString().contains("grey volumes only"));
}

TEST_F(ReadingTools, TheSliderAndTheWindowAreSharedWithTheMultiPlanarPanes)
{
    openCtWithTwoFileWindows(5);
    window->layoutAction(int(VLLayout::mpr))->trigger();
    VLMprView *mpr = vc->viewLayout()->mprView();
    EXPECT_EQ(mpr->windowLevel(), 30);
    EXPECT_EQ(mpr->windowWidth(), 350);

    // The slider drives the pane's plane, and stepping the axial pane drives the slider back: 3 -
    // 2 = 1. The label counts from 1, so index 1 of five reads 2/5.
    vc->selectedZslider()->setValue(3);
    EXPECT_EQ(mpr->state().sliceIndex(), 3);
    mpr->setActivePane(VLPlane::axial);
    mpr->stepActivePane(-2);
    EXPECT_EQ(vc->selectedZslider()->value(), 1);
    EXPECT_EQ(vc->selectedZLabel()->text(), "2/5");

    // Key 4 is index 3 of the menu, Subdural, and must reach the panes as well as the single view.
    press(Qt::Key_4);
    EXPECT_EQ(std::make_pair(mpr->windowLevel(), mpr->windowWidth()), std::make_pair(int64_t(75), int64_t(215)));
    // Emitting the signal by hand stands for a window change made in a pane. It tests the way
    // back, from the panes to the renderer and the labels.
    emit mpr->windowChanged(-20, 640);
    EXPECT_EQ(window2D(), std::make_pair(qint64(-20), qint64(640)));
    EXPECT_EQ(vc->wlLabel()->text(), "WL: -20");
    // The single view's texts are hidden with it; the status bar tells instead.
    EXPECT_TRUE(window->windowValuesLabel()->isVisible());
    EXPECT_EQ(window->windowValuesLabel()->text(), "WL: -20  WW: 640");

    // The film steps the active pane and starts again after its last plane.
    vc->selectedZslider()->setValue(4);
    // Index 4 is the last of five planes, so the first step wraps to 0 and the second goes on to
    // 1.
    vc->stepCine();
    EXPECT_EQ(vc->selectedZslider()->value(), 0);
    vc->stepCine();
    EXPECT_EQ(vc->selectedZslider()->value(), 1);
}

TEST_F(ReadingTools, ToolModesReachBothViewsAndTheSlabTheMultiPlanarOne)
{
    openCtWithTwoFileWindows(5);
    // The layout is still single here: the hidden multi-planar view must follow the mode too, so
    // that it is right when it is shown.
    press(Qt::Key_E);
    EXPECT_EQ(vc->viewLayout()->mprView()->toolMode(), VLToolMode::ellipse);
    EXPECT_TRUE(vc->view()->isMeasuring());
    press(Qt::Key_Escape);
    EXPECT_EQ(vc->viewLayout()->mprView()->toolMode(), VLToolMode::windowLevel);
    EXPECT_FALSE(vc->view()->isMeasuring());

    press(Qt::Key_BracketRight);
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal})
        EXPECT_DOUBLE_EQ(vc->viewLayout()->mprView()->state().slab(pane).millimetres, 5.0);
    // With the box off, a slab key changes the active pane alone. Coronal goes from maximum to
    // minimum while axial keeps maximum.
    window->slabToolbar()->allPanesBox()->setChecked(false);
    vc->viewLayout()->mprView()->setActivePane(VLPlane::coronal);
    press(Qt::Key_M);
    EXPECT_EQ(vc->viewLayout()->mprView()->state().slab(VLPlane::coronal).mode, VLSlabMode::minimum);
    EXPECT_EQ(vc->viewLayout()->mprView()->state().slab(VLPlane::axial).mode, VLSlabMode::maximum);
}

TEST_F(ReadingTools, TheStatusBarShowsTheVoxelUnderThePointerInTheSingleView)
{
    openCtWithTwoFileWindows(3);
    VLMTKView *view = vc->view();
    const auto moveTo = [&](QPointF position) {
        QMouseEvent move(QEvent::MouseMove, position, view->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    };
    // The 16 × 8 slice fills the view's width, centred: a point a little
    // left of and above the middle lies on it.
    moveTo(QPointF(view->width() * 0.3, view->height() * 0.45));
    const QString text = window->probeLabel()->text();
    // Groups 1 and 2 are the column and row, group 3 the value; the slice is fixed at 0, the one
    // shown after opening. Millimetres may carry a hyphen or a true minus sign. At column 5, row 3
    // the value would be 5 + 16 × 3 = 53.
    const QRegularExpression pattern("^voxel (\\d+), (\\d+), 0 · (?:-|−)?[\\d.]+, (?:-|−)?[\\d.]+, (?:-|−)?[\\d.]+ mm · (\\d+) HU$");
    const QRegularExpressionMatch match = pattern.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // The ramp's sample is x + 16 y.
    EXPECT_EQ(match.captured(3).toInt(), match.captured(1).toInt() + 16 * match.captured(2).toInt());

    // Two pixels below the view's top edge the pointer is above the slice, so the text must be
    // emptied and not keep the last voxel.
    moveTo(QPointF(view->width() * 0.5, 2));
    EXPECT_EQ(window->probeLabel()->text(), "");
}

TEST_F(ReadingTools, ALengthDrawnInTheSingleViewBelongsToItsSlice)
{
    openCtWithTwoFileWindows(3);
    VLMTKView *view = vc->view();
    // The buttons argument is the state after the event: left is still down during press and move,
    // and none on release.
    const auto send = [&](QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
        QMouseEvent event(type, position, view->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    press(Qt::Key_L);
    const QPointF from(view->width() * 0.3, view->height() * 0.5);
    const QPointF to(view->width() * 0.7, view->height() * 0.5);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // The reference is kept across slices, deletion and reopening, so the later checks see the
    // same tool change in place.
    const VLMeasurementTool &tool = vc->viewLayout()->measurementOverlay()->tool();
    ASSERT_EQ(tool.measurements().size(), 1u);
    EXPECT_EQ(tool.measurements()[0].kind, VLMeasurementKind::length);
    // The drag changed neither level nor width.
    EXPECT_EQ(window2D(), std::make_pair(qint64(30), qint64(350)));
    // The length was drawn on slice 0. It stays in the list when the slider moves to slice 2, but
    // is no longer visible there.
    EXPECT_TRUE(tool.measurements()[0].visibleOn(vc->renderer()->paneMapping()));
    vc->selectedZslider()->setValue(2);
    EXPECT_FALSE(tool.measurements()[0].visibleOn(vc->renderer()->paneMapping()));

    // Delete removes the selected one (the one just drawn); a new volume clears the rest.
    press(Qt::Key_Delete);
    EXPECT_TRUE(tool.measurements().empty());
    // The length mode is still on after Delete, so a second drag draws again without pressing L.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_EQ(tool.measurements().size(), 1u);
    vc->openPath(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(waitFor([&] { return tool.measurements().empty(); }));
}

TEST_F(ReadingTools, TheWheelPagesZoomsWithCtrlAndFitBringsTheWholeSliceBack)
{
    openCtWithTwoFileWindows(5);
    VLMTKView *view = vc->view();
    const QPointF middle(view->width() / 2.0, view->height() / 2.0);
    const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
        // One wheel notch is 120 in Qt's units, eighths of a degree. The pixel delta stays empty,
        // as for an ordinary mouse wheel.
        QWheelEvent event(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    // A notch is one slice and the ends hold: 0 + 3 = 3, 3 - 1 = 2, and 2 + 9 stops at 4, the last
    // of five.
    wheel(3, Qt::NoModifier);
    EXPECT_EQ(vc->selectedZslider()->value(), 3);
    wheel(-1, Qt::NoModifier);
    EXPECT_EQ(vc->selectedZslider()->value(), 2);
    wheel(9, Qt::NoModifier);
    EXPECT_EQ(vc->selectedZslider()->value(), 4);

    // With Ctrl each notch multiplies the zoom by 1.25, so two give 1.5625, and the slice must
    // stay where it was.
    wheel(2, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(vc->renderer()->paneMapping().zoom, 1.25 * 1.25);
    EXPECT_EQ(vc->selectedZslider()->value(), 4);
    press(Qt::Key_F);
    EXPECT_DOUBLE_EQ(vc->renderer()->paneMapping().zoom, 1.0);
}

TEST_F(ReadingTools, TheStatusBarShowsTheVoxelUnderThePointerInTheMultiPlanarPanes)
{
    openCtWithTwoFileWindows(5);
    window->layoutAction(int(VLLayout::mpr))->trigger();
    VLMprView *mpr = vc->viewLayout()->mprView();
    // A pane has no area until the view has been laid out; its centre means nothing before that.
    ASSERT_TRUE(waitFor([&] { return !mpr->paneRect(VLPlane::axial).isEmpty(); }));
    const QPointF centre = mpr->paneRect(VLPlane::axial).center();
    QMouseEvent move(QEvent::MouseMove, centre, mpr->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(mpr, &move);
    EXPECT_TRUE(window->probeLabel()->text().startsWith("voxel ")) << window->probeLabel()->text().toStdString();
    EXPECT_TRUE(window->probeLabel()->text().endsWith(" HU"));
    // Another layout starts with nothing under the pointer.
    window->layoutAction(int(VLLayout::single))->trigger();
    EXPECT_EQ(window->probeLabel()->text(), "");
    EXPECT_FALSE(window->windowValuesLabel()->isVisible());
}

// A multi-frame loop opened as one file steps its frames on the slider and
// plays at the file's Frame Time (40 ms: 25 frames per second).
TEST_F(ReadingTools, AMultiFrameLoopStepsItsFramesAndPlaysAtItsOwnPace)
{
    MultiFrameFixture loop = MultiFrameFixture::constant(8, 16, {10, 20, 30, 40});
    loop.image.texts[DCM_Modality] = "XA";
    loop.image.texts[DCM_FrameTime] = "40";
    loop.save(dir / "loop.dcm");
    vc->openPath(QString::fromStdString((dir / "loop.dcm").string()));
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 4; }));
    // 1000 ms divided by 40 ms gives 25 frames per second. The rate box has its own wait because
    // the depth alone does not show that the rate has been set.
    EXPECT_TRUE(waitFor([&] { return window->toolsToolbar()->cineRateBox()->value() == 25; }));
    EXPECT_EQ(vc->cine()->rate(), 25);
    EXPECT_EQ(vc->selectedZslider()->maximum(), 3);
    // Frames count from 0, so 3 is the last of four and the next step returns to the first.
    vc->selectedZslider()->setValue(3);
    vc->stepCine();
    EXPECT_EQ(vc->renderer()->selectedZ(), 0);
}
