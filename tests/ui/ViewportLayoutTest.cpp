// Viewports side by side in the main window: the layouts, the active
// viewport, linked scrolling, reference lines and stacks that cannot be
// shown, driven as a reader would under Xvfb.

#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLMTKView.h"
#include "VLSeriesBrowser.h"
#include "VLViewLayout.h"
#include "VLViewportGrid.h"
#include "VLViewportPane.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QAction>
#include <QKeyEvent>
#include <QMimeData>

#include <filesystem>
#include <set>

namespace {

const std::string thinUID = "1.2.826.0.1.3680043.2.1125.7.1";
const std::string thickUID = "1.2.826.0.1.3680043.2.1125.7.2";
const std::string singleUID = "1.2.826.0.1.3680043.2.1125.7.3";
const std::string coronalUID = "1.2.826.0.1.3680043.2.1125.7.4";
// Written into every slice of the study, so positions in the different series can be compared with
// each other.
const std::string frameOfReference = "1.2.826.0.1.3680043.2.1125.7.99";

// Writes a study of four known series, opens it in the main window and places chosen stacks in
// viewports. Tests then act on the grid by pane index, counted from 0.
class ViewportWindow : public MainWindowTest {
protected:
    // One frame of reference: an axial series of three slices 2.5 mm apart
    // (z 5 to 10), one of five slices 5 mm apart (z 5 to 25), one of a
    // single slice, and a coronal series of four slices across z 9 to 12.
    QString writeStudy()
    {
        // Three slices from z 5 in steps of 2.5 lie at 5, 7.5 and 10, the positions the linked
        // scrolling test counts on.
        std::vector<StudySlice> slices = axialSeries("THIN", thinUID, 3, 2.5);
        const std::pair<std::string, std::string> more[] = {{"THICK", thickUID}, {"ONE", singleUID}};
        for (const auto &[prefix, uid] : more) {
            const std::vector<StudySlice> series = axialSeries(prefix, uid, uid == singleUID ? 1 : 5, 5.0);
            slices.insert(slices.end(), series.begin(), series.end());
        }
        for (int i = 0; i < 4; ++i) {
            StudySlice slice;
            slice.name = "COR" + std::to_string(i + 1);
            slice.series = coronalUID;
            slice.instance = i + 1;
            // Successive slices move along y, from -20 to -17, while their first row stays at z
            // 12. The stack therefore stands upright across the axial planes.
            slice.position = std::array<double, 3>{-10.0, -20.0 + i, 12.0};
            // Rows run along x and columns down along -z, which is what makes the plane coronal.
            slice.orientation = "1\\0\\0\\0\\0\\-1";
            slices.push_back(slice);
        }
        int number = 0;
        std::string last;
        for (StudySlice &slice : slices) {
            // The number rises whenever the series changes, so slices of one series must stand
            // next to each other in the list. The order gives THIN 1, THICK 2, ONE 3 and COR 4.
            if (slice.series != last)
                ++number, last = slice.series;
            slice.name += ".dcm";
            slice.texts.insert_or_assign(DCM_SeriesNumber, std::to_string(number));
            slice.texts.insert_or_assign(DCM_FrameOfReferenceUID, frameOfReference);
            // The description is the file name up to its first digit, so COR1.dcm gives COR. The
            // layout kept for the next study is matched by this text.
            slice.texts.insert_or_assign(DCM_SeriesDescription, slice.name.substr(0, slice.name.find_first_of("0123456789")));
            slice.save(dir.path());
        }
        return QString::fromStdString(dir.path().string());
    }

    VLViewportGrid *grid() const { return vc->viewLayout()->viewportGrid(); }

    void chooseLayout(const std::string &text)
    {
        // The parse result is dereferenced unchecked, so the text must be a valid layout such as
        // 1x2.
        QAction *action = window->viewportLayoutAction(*VLViewportLayout::parse(text));
        ASSERT_NE(action, nullptr) << text;
        action->trigger();
    }

    // The study opened and shown, then the viewports with each stack placed.
    void openInViewports(const std::string &layout, const std::vector<std::string> &uids)
    {
        // Kept for the tests, which need the same folder to address stacks in the browser and the
        // grid.
        folder = writeStudy();
        vc->openPath(folder);
        // An item in the browser shows that the folder has been scanned; the panes below ask for
        // series by UID from that folder.
        ASSERT_TRUE(waitFor([&] { return window->seriesBrowser()->itemFor(QString::fromStdString(thinUID), 0); }));
        // The study's own first stack on view, before the viewports take over.
        ASSERT_TRUE(waitFor([&] { return vc->document()->opened().stack != nullptr; }));
        chooseLayout(layout);
        for (size_t i = 0; i < uids.size(); ++i) {
            // Each stack is waited for before the next is requested, so a failure names the one
            // that did not arrive. Panes beyond the list are left as the layout made them.
            grid()->openInPane(i, folder, QString::fromStdString(uids[i]), 0);
            ASSERT_TRUE(waitFor([&] { return showing(i) == uids[i]; })) << uids[i];
        }
    }

    std::string showing(size_t pane) const
    {
        const VLViewport shown = grid()->pane(pane)->viewport();
        // A pane that is still opening or has a problem counts as showing nothing, so waiting for
        // a UID cannot end on a stack that is merely announced.
        return grid()->opening(pane) || !shown.problem.empty() ? std::string() : shown.seriesUID;
    }

    void press(size_t pane, int key)
    {
        // Sent straight to the pane's view, so the test does not depend on which widget has the
        // keyboard focus.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid()->pane(pane)->view(), &event);
    }

    TempDir dir;
    QString folder;
};

} // namespace

TEST_F(ViewportWindow, TheViewportLayoutsShowTheirCellsWithTheSingleViewsStackFirst)
{
    // The layout text gives rows first and then columns; 3x1 is three rows of one.
    const struct {
        const char *layout;
        size_t panes;
        int rows, columns;
    } cases[] = {{"1x2", 2, 1, 2}, {"2x2", 4, 2, 2}, {"3x1", 3, 3, 1}};
    for (const auto &c : cases) {
        chooseLayout(c.layout);
        EXPECT_EQ(vc->viewLayout()->layout(), VLLayout::viewports);
        EXPECT_TRUE(grid()->isVisible());
        ASSERT_EQ(grid()->paneCount(), c.panes);
        EXPECT_TRUE(window->viewportLayoutAction(*VLViewportLayout::parse(c.layout))->isChecked());
        // The choice is stored as soon as it is made, not only when the window closes.
        EXPECT_EQ(QSettings().value("MainWindow/layout").toString(), c.layout);
        // Panes in one column share an x and panes in one row share a y, so the distinct values
        // count columns and rows. For 2x2, four panes give two of each.
        std::set<int> lefts, tops;
        for (size_t i = 0; i < c.panes; ++i) {
            EXPECT_TRUE(grid()->pane(i)->isVisible()) << c.layout << " pane " << i;
            lefts.insert(grid()->pane(i)->x());
            tops.insert(grid()->pane(i)->y());
        }
        EXPECT_EQ(int(lefts.size()), c.columns) << c.layout;
        EXPECT_EQ(int(tops.size()), c.rows) << c.layout;
        // The pane after the last cell may never have been made, hence the null check. Going from
        // 2x2 to 3x1 leaves a fourth one, which has to be hidden.
        if (VLViewportPane *extra = grid()->pane(c.panes)) {
            EXPECT_FALSE(extra->isVisible()) << "a larger layout's panes are hidden";
        }
        EXPECT_FALSE(grid()->pane(0)->viewport().empty()) << "the first viewport shows what the single view showed";
        EXPECT_TRUE(grid()->pane(1)->viewport().empty());
        EXPECT_FALSE(grid()->pane(1)->note().isEmpty()) << "an empty viewport says how to fill it";
    }
    // Leaving the viewports goes through another action and must hide the whole grid.
    window->layoutAction(int(VLLayout::single))->trigger();
    EXPECT_EQ(vc->viewLayout()->layout(), VLLayout::single);
    EXPECT_FALSE(grid()->isVisible());
}

TEST_F(ViewportWindow, TabAndClicksMoveTheActiveViewportAndTheBrowserFillsIt)
{
    // A fatal assertion inside the helper ends only the helper; this wrapper ends the test as
    // well. The empty list leaves all panes but the first without a stack.
    ASSERT_NO_FATAL_FAILURE(openInViewports("2x2", {}));
    EXPECT_EQ(grid()->activeIndex(), 0u);
    EXPECT_TRUE(grid()->pane(0)->isActive());
    press(0, Qt::Key_Tab);
    EXPECT_EQ(grid()->activeIndex(), 1u);
    // The key goes to pane 1 because that one is active now, and brings the activity back to pane
    // 0.
    press(1, Qt::Key_Backtab);
    EXPECT_EQ(grid()->activeIndex(), 0u);
    QTest::mouseClick(grid()->pane(3)->view(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(grid()->activeIndex(), 3u);
    EXPECT_TRUE(grid()->pane(3)->isActive());
    EXPECT_FALSE(grid()->pane(0)->isActive());

    // Emitting the browser's signal stands for choosing a stack there. It names no pane, so the
    // active one, here 3, has to receive it.
    emit window->seriesBrowser()->stackActivated(folder, QString::fromStdString(thinUID), 0);
    ASSERT_TRUE(waitFor([&] { return showing(3) == thinUID; })) << grid()->pane(3)->note().toStdString();
    EXPECT_TRUE(grid()->pane(1)->viewport().empty()) << "the others keep what they show";
    EXPECT_EQ(grid()->pane(3)->viewport().sliceCount(), 3u);
}

TEST_F(ViewportWindow, AStackDroppedOnAViewportFillsItAndADoubleClickFillsTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(openInViewports("1x2", {}));
    VLMTKView *target = grid()->pane(1)->view();
    // The dragged data is text in three lines: the folder, the series UID and the stack number,
    // the same three things openInPane takes.
    const std::string lines[] = {folder.toStdString() + "\n" + thickUID + "\n0",
                                 folder.toStdString() + "\n" + thickUID + "\n0"};
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier};
    // The first round drops without a key and the second with Shift held; both must be accepted
    // and leave pane 1 active.
    for (int i = 0; i < 2; ++i) {
        QMimeData data;
        data.setData(VLViewportPane::stackMimeType, QByteArray::fromStdString(lines[i]));
        // The event keeps a pointer to the data and does not copy it, so the data has to live
        // until the drop has been handled.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, modifiers[i]);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, modifiers[i]);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted()) << "a drop with Shift is a plain drop";
        ASSERT_TRUE(waitFor([&] { return showing(1) == thickUID; }));
        EXPECT_EQ(grid()->activeIndex(), 1u);
    }

    // Sent twice below: the first double click lets the pane fill the grid, and the second
    // restores the layout.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &twice);
    EXPECT_EQ(grid()->filledPane(), std::optional<size_t>(1));
    EXPECT_FALSE(grid()->pane(0)->isVisible());
    // The filled pane takes up the grid's entire area, with its neighbour hidden and not just
    // covered.
    EXPECT_EQ(grid()->pane(1)->geometry(), grid()->rect());
    QApplication::sendEvent(target, &twice);
    EXPECT_FALSE(grid()->filledPane());
    EXPECT_TRUE(grid()->pane(0)->isVisible());
}

TEST_F(ViewportWindow, LinkedScrollingShowsTheNearestSliceAndSkipsASingleImage)
{
    ASSERT_NO_FATAL_FAILURE(openInViewports("1x3", {thickUID, thinUID, singleUID}));
    grid()->setActive(0);
    // The thick stack lies at z 5, 10 … 25; the thin one at z 5, 7.5 and 10.
    const struct {
        // Steps add up from case to case. From slice 0, one step reaches z 10, where the thin
        // stack has its slice 2; one back returns both to z 5; three more reach z 20, whose
        // nearest thin slice is again the last, z 10.
        int steps;
        size_t thick, thin;
    } cases[] = {{1, 1, 2}, {-1, 0, 0}, {3, 3, 2}};
    for (const auto &c : cases) {
        // Emitting the wheel signal by hand gives an exact number of steps, and the linked panes
        // have to follow before it returns.
        emit grid()->pane(0)->view()->wheelStepped(c.steps);
        EXPECT_EQ(grid()->pane(0)->viewport().slice, c.thick);
        EXPECT_EQ(grid()->pane(1)->viewport().slice, c.thin) << "steps " << c.steps;
        EXPECT_EQ(grid()->pane(1)->viewport().linked, VLViewport::Linked::byPosition);
        EXPECT_EQ(grid()->pane(2)->viewport().slice, 0u);
        EXPECT_EQ(grid()->pane(2)->viewport().linked, VLViewport::Linked::none) << "a single image is not linked";
    }
    EXPECT_TRUE(grid()->pane(1)->viewport().outside) << "z 20 lies beyond the thin stack";

    // Scrolling the single image stays within what it has.
    grid()->setActive(2);
    // Five steps on a stack of one slice are held at slice 0.
    grid()->stepActive(5);
    EXPECT_EQ(grid()->pane(2)->viewport().slice, 0u);

    window->findChild<QAction *>("actionLinkViewports")->trigger();
    EXPECT_FALSE(grid()->linked());
    grid()->setActive(0);
    // The thick stack goes from slice 3 back to 0. A linked thin stack would follow to slice 0, so
    // slice 2 shows that the link is off.
    grid()->stepActive(-3);
    EXPECT_EQ(grid()->pane(1)->viewport().slice, 2u) << "unlinked viewports stay where they are";
}

TEST_F(ViewportWindow, AnAxialPlaneDrawsItsLineAcrossACoronalViewport)
{
    // The thick stack's planes lie at z 5, 10, 15, 20 and 25, and only z 10 passes through the
    // coronal images.
    ASSERT_NO_FATAL_FAILURE(openInViewports("1x2", {thickUID, coronalUID}));
    grid()->setActive(0);
    grid()->stepActive(1); // z 10, across the coronal slices' z 9 to 12
    EXPECT_EQ(grid()->pane(1)->referenceLines().size(), 1u);
    EXPECT_TRUE(grid()->pane(0)->referenceLines().empty()) << "the active viewport draws no line of its own";
    grid()->stepActive(3); // z 25 misses the coronal slices
    EXPECT_TRUE(grid()->pane(1)->referenceLines().empty()) << "the lines move while scrolling";

    window->findChild<QAction *>("actionReferenceFirstAndLast")->trigger();
    grid()->stepActive(-2); // z 15
    // The first slice (z 5) and the last (z 25) miss the coronal slices too;
    // only the thin stack's first and last would cut them: none here.
    EXPECT_TRUE(grid()->pane(1)->referenceLines().empty());

    // The roles are now reversed: the coronal stack supplies the planes and the axial viewport
    // draws them, including the two extra lines turned on above.
    grid()->setActive(1);
    EXPECT_EQ(grid()->pane(0)->referenceLines().size(), 3u)
        << "the coronal slice, with its stack's first and last, across the axial viewport";
}

TEST_F(ViewportWindow, AStackWhoseFilesVanishedSaysWhyAndTheOthersGoOn)
{
    ASSERT_NO_FATAL_FAILURE(openInViewports("1x2", {thickUID}));
    // Only files whose names begin with THIN go, so the folder and the thick series on view stay
    // intact.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("THIN", 0) == 0)
            std::filesystem::remove(entry.path());
    grid()->openInPane(1, folder, QString::fromStdString(thinUID), 0);
    // Waits for the attempt to end, not for a stack to appear, because showing stays empty when
    // opening fails.
    ASSERT_TRUE(waitFor([&] { return !grid()->opening(1); }));
    EXPECT_FALSE(grid()->pane(1)->note().isEmpty());
    EXPECT_TRUE(grid()->pane(1)->note().startsWith("Cannot show this series")) << grid()->pane(1)->note().toStdString();
    EXPECT_EQ(showing(0), thickUID);
    grid()->setActive(0);
    // The failed pane must not stop scrolling in the other: two steps from slice 0 reach slice 2.
    grid()->stepActive(2);
    EXPECT_EQ(grid()->pane(0)->viewport().slice, 2u);
}

TEST_F(ViewportWindow, TheNextStudyOfTheSameKindTakesTheLayoutBySeriesDescription)
{
    ASSERT_NO_FATAL_FAILURE(openInViewports("1x2", {thickUID, thinUID}));
    // Placing the stacks is enough to store the arrangement; no separate save is called.
    EXPECT_FALSE(QSettings().value("Viewports/layouts").toString().isEmpty());

    // The next study lists the same kinds of series in the other order, under
    // the descriptions the first one had: they go where those were.
    TempDir next;
    const std::string uids[] = {"1.2.826.0.1.3680043.2.1125.8.1", "1.2.826.0.1.3680043.2.1125.8.2"};
    std::vector<StudySlice> slices = axialSeries("A", uids[0], 3, 2.5);
    const std::vector<StudySlice> other = axialSeries("B", uids[1], 5, 5.0);
    slices.insert(slices.end(), other.begin(), other.end());
    for (StudySlice &slice : slices) {
        // The name refers to the slice count. The five-slice series is described as THIN and the
        // three-slice one as THICK, so matching by size would put them in the opposite panes from
        // matching by description.
        const bool thick = slice.series == uids[1];
        slice.name += ".dcm";
        // A different study UID makes this a new study, not more series of the first.
        slice.texts.insert_or_assign(DCM_StudyInstanceUID, std::string("1.2.826.0.1.3680043.2.1125.8"));
        slice.texts.insert_or_assign(DCM_SeriesNumber, std::string(thick ? "2" : "1"));
        slice.texts.insert_or_assign(DCM_SeriesDescription, std::string(thick ? "THIN" : "THICK"));
        slice.save(next.path());
    }
    vc->openPath(QString::fromStdString(next.path().string()));
    // Pane 0 held THICK and so gets the first series, which now bears that description; pane 1
    // gets the second. Both are waited for together, as neither is requested by the test.
    ASSERT_TRUE(waitFor([&] { return showing(0) == uids[0] && showing(1) == uids[1]; }))
        << showing(0) << " " << showing(1);
    EXPECT_EQ(grid()->viewportLayout().text(), "1x2");
}

TEST_F(ViewportWindow, AChosenWindowReachesTheActiveViewportAndLinkedWindowsFollow)
{
    ASSERT_NO_FATAL_FAILURE(openInViewports("1x2", {thickUID, thinUID}));
    grid()->setActive(1);
    // The level comes first and the width second. No pane is named, so the active one receives
    // them.
    vc->applyWindow(40, 400);
    EXPECT_EQ(grid()->pane(1)->viewport().wl, 40);
    EXPECT_EQ(grid()->pane(1)->viewport().ww, 400);
    EXPECT_NE(grid()->pane(0)->viewport().ww, 400) << "windows are not linked by default";

    window->findChild<QAction *>("actionLinkWindows")->trigger();
    // New numbers are used, so the other pane can match only by following this call and not by
    // values left from the first.
    vc->applyWindow(60, 350);
    EXPECT_EQ(grid()->pane(0)->viewport().wl, 60) << "one modality: the window follows";
    EXPECT_EQ(grid()->pane(0)->viewport().ww, 350);
    // The third corner's lines are joined before searching, so the test does not depend on which
    // line holds the width.
    EXPECT_TRUE(grid()->pane(1)->cornerTexts()[2].join(' ').contains("WW: 350"));
}

TEST_F(ViewportWindow, ZoomAndPanFollowBetweenParallelViewportsOnly)
{
    ASSERT_NO_FATAL_FAILURE(openInViewports("1x3", {thickUID, thinUID, coronalUID}));
    // Both signals come from pane 0, as if the reader had zoomed by two around a point and then
    // dragged the image.
    emit grid()->pane(0)->view()->zoomRequested(QPointF(40, 40), 2.0);
    emit grid()->pane(0)->view()->panned(QPointF(10, -5));
    const VLViewport active = grid()->pane(0)->viewport();
    // Without this check the comparisons that follow could pass with no zoom applied anywhere.
    EXPECT_NE(active.zoom, 1.0);
    EXPECT_EQ(grid()->pane(1)->viewport().zoom, active.zoom) << "parallel, one frame of reference";
    EXPECT_EQ(grid()->pane(1)->viewport().pan, active.pan);
    EXPECT_EQ(grid()->pane(2)->viewport().zoom, 1.0) << "the coronal viewport keeps its own";
}
