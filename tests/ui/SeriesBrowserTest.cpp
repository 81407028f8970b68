// The series browser in the main window, and the patient directions over the
// 2D view, driven as a reader would under Xvfb.

#include "DicomFixture.h"
#include "MultiFrameFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLDicomFile.h"
#include "VLMTKView.h"
#include "VLOrientationOverlay.h"
#include "VLRenderer2D.h"
#include "VLSeriesBrowser.h"
#include "VLSeriesThumbnail.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include "QtTestWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// Writes small studies to a temporary folder, opens them in the main window and checks the series
// browser's rows, thumbnails, activation and stored visibility, then the direction letters over
// the view and the thumbnail's grey values. Opening a path starts work that reports back in
// stages: rows, thumbnails and the loaded volume are each waited for on their own. The two UIDs
// tell the series apart, and rows are looked up by them. Window and browser pointers are renewed
// together whenever a test builds a second window.
const std::string thinUID = "1.2.826.0.1.3680043.2.1125.1.1";
const std::string thickUID = "1.2.826.0.1.3680043.2.1125.1.2";

// A double-click as the window system delivers it: press, release, then the
// double-click event and its release (QTest's own sends no first press here).
void doubleClick(QWidget &widget, QPoint at)
{
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
    // This event takes the place of a second press, with the left button down, and needs the
    // release after it. It is sent synchronously, so the signals it causes have been counted when
    // the function returns.
    QMouseEvent second(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(&widget, &second);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

class SeriesBrowserWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only SetUp clears the settings. A test that calls openWindow again therefore finds what
        // its previous window stored, which the visibility test relies on.
        QSettings().clear();
        openWindow();
    }

    void TearDown() override
    {
        window.reset();
        QApplication::closeAllWindows();
        QTest::qWait(0);
    }

    // Both raw pointers lead into the window just built. A test that resets the window must come
    // through here before using them again, or they would point to destroyed objects.
    void openWindow()
    {
        window = std::make_unique<WindowController2D>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        vc = window->viewController();
        browser = window->seriesBrowser();
    }

    // A study of two series whose instance numbers collide: series 1 has three
    // slices 2.5 mm apart, series 2 five slices 5 mm apart.
    QString writeStudy()
    {
        std::vector<StudySlice> slices = axialSeries("THIN", thinUID, 3, 2.5);
        std::vector<StudySlice> thick = axialSeries("THICK", thickUID, 5, 5.0);
        // The second series gets its own number; it has to replace the one already in the slice,
        // which a plain insert would leave as it is.
        for (StudySlice &slice : thick)
            slice.texts.insert_or_assign(DCM_SeriesNumber, std::string("2"));
        // Both series go into one folder, so it is the series UID and not the place on disk that
        // separates them.
        slices.insert(slices.end(), thick.begin(), thick.end());
        for (StudySlice &slice : slices) {
            // Name and texts must be complete before save, which writes the slice out.
            slice.name += ".dcm";
            slice.texts.insert_or_assign(DCM_StudyDescription, std::string("HEAD"));
            slice.save(dir.path());
        }
        return QString::fromStdString(dir.path().string());
    }

    // The result is null until the scan has listed the stack, so tests use it as the condition of
    // a wait. The 0 picks the first stack of the series, the same index that stackActivated
    // reports.
    QTreeWidgetItem *listed(const std::string &uid) const { return browser->itemFor(QString::fromStdString(uid), 0); }

    TempDir dir;
    std::unique_ptr<WindowController2D> window;
    ViewController2D *vc = nullptr;
    VLSeriesBrowser *browser = nullptr;
};

} // namespace

TEST_F(SeriesBrowserWindow, OpeningAFolderListsItsSeriesWithThePreferredCurrent)
{
    const QString folder = writeStudy();
    vc->openPath(folder);
    ASSERT_TRUE(waitFor([&] { return listed(thinUID) && listed(thickUID); }));

    QTreeWidget *tree = browser->tree();
    // The single top-level row is the study, with patient, date and description as its text; both
    // series belong to it.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(VLSeriesBrowser::SeriesColumn), "DOE^JANE  ·  2024-01-02  ·  HEAD");
    const struct {
        std::string uid;
        const char *number, *slices, *size, *spacing;
    } rows[] = {{thinUID, "1", "3", "4 × 4", "1 × 1 × 2.5"}, {thickUID, "2", "5", "4 × 4", "1 × 1 × 5"}};
    for (const auto &row : rows) {
        QTreeWidgetItem *item = listed(row.uid);
        EXPECT_EQ(item->text(VLSeriesBrowser::SeriesColumn), row.number);
        EXPECT_EQ(item->text(VLSeriesBrowser::ModalityColumn), "CT");
        EXPECT_EQ(item->text(VLSeriesBrowser::SlicesColumn), row.slices);
        EXPECT_EQ(item->text(VLSeriesBrowser::SizeColumn), row.size);
        EXPECT_EQ(item->text(VLSeriesBrowser::SpacingColumn), row.spacing);
    }
    // Five slices against three: the thick series is preferred although its number comes second.
    EXPECT_EQ(tree->currentItem(), listed(thickUID)) << "the stack with the most slices opens first";
    EXPECT_TRUE(browser->isPreferred(QString::fromStdString(thickUID), 0));
    // Icons arrive after the rows, so they need a wait of their own.
    EXPECT_TRUE(waitFor([&] {
        return !listed(thinUID)->icon(0).isNull() && !listed(thickUID)->icon(0).isNull();
    })) << "every stack gets its thumbnail";
}

// One thread scans in order, so by the time the second listing arrives the
// first one's result has come back too, and was dropped.
TEST_F(SeriesBrowserWindow, ANewerOpenSupersedesAScanStillRunning)
{
    // This folder reuses the thick UID with two slices and has no thin series. A row from the
    // first scan would show up either as the thin UID or as a count of five.
    TempDir other;
    for (const StudySlice &slice : axialSeries("ONLY", thickUID, 2, 1.0))
        slice.save(other.path());
    const QString first = writeStudy(), second = QString::fromStdString(other.path().string());
    QSignalSpy listings(browser, &VLSeriesBrowser::stacksListed);
    browser->showScanOf(first);
    browser->showScanOf(second);
    // A single listing with one stack shows that the first scan's result was dropped without a
    // signal; had it been listed, two stacks would have been announced.
    ASSERT_TRUE(waitFor([&] { return listings.count() == 1; }));
    EXPECT_EQ(browser->path(), second);
    EXPECT_EQ(listings[0][0].toInt(), 1);
    EXPECT_EQ(listed(thinUID), nullptr);
    ASSERT_NE(listed(thickUID), nullptr);
    EXPECT_EQ(listed(thickUID)->text(VLSeriesBrowser::SlicesColumn), "2");
}

// Enter or a double-click on a stack opens that stack, and only it.
TEST_F(SeriesBrowserWindow, ActivatingAStackOpensIt)
{
    const QString folder = writeStudy();
    QSignalSpy firstLoad(vc, &ViewController2D::loadingChanged);
    vc->openPath(folder);
    ASSERT_TRUE(waitFor([&] { return listed(thinUID) && listed(thickUID); }));
    // loadingChanged comes twice for each load. Waiting for both keeps the end of the first load
    // out of the spies created below.
    ASSERT_TRUE(waitFor([&] { return firstLoad.count() == 2; }));
    // The thumbnails make the rows taller: let them arrive and the rows settle.
    ASSERT_TRUE(waitFor([&] { return !listed(thinUID)->icon(0).isNull() && !listed(thickUID)->icon(0).isNull(); }));
    QTest::qWait(20);

    QSignalSpy chosen(browser, &VLSeriesBrowser::stackActivated);
    QSignalSpy loading(vc, &ViewController2D::loadingChanged);
    QTreeWidget *tree = browser->tree();
    // The rectangle is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the tree. It is read only after the rows have settled, as a taller row would shift
    // it.
    const QRect thin = tree->visualItemRect(listed(thinUID));
    // Inside the first column: the whole row may be wider than the dock.
    doubleClick(*tree->viewport(), QPoint(thin.left() + 20, thin.center().y()));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), folder);
    EXPECT_EQ(chosen[0][1].toString(), QString::fromStdString(thinUID));
    EXPECT_EQ(chosen[0][2].toInt(), 0);
    // The chosen stack alone is opened: three slices 2.5 mm apart.
    ASSERT_TRUE(waitFor([&] { return loading.count() == 2; }));
    EXPECT_EQ(vc->renderer()->vldata()->depth(), 3u);
    EXPECT_FLOAT_EQ(vc->renderer()->vldata()->cellspaceZ(), 2.5f);

    tree->setCurrentItem(listed(thickUID));
    // Return acts on the current row, which is why the thick stack is made current first.
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[1][1].toString(), QString::fromStdString(thickUID));
    // The spy keeps counting over both loads: two signals for the thin stack and two more for the
    // thick one make four.
    ASSERT_TRUE(waitFor([&] { return loading.count() == 4; }));
    EXPECT_EQ(vc->renderer()->vldata()->depth(), 5u);
    EXPECT_FLOAT_EQ(vc->renderer()->vldata()->cellspaceZ(), 5.0f);
}

TEST_F(SeriesBrowserWindow, TheViewMenuHidesTheBrowserAndTheChoiceIsKept)
{
    QAction *toggle = browser->toggleViewAction();
    EXPECT_EQ(toggle->text(), "Series Browser");
    EXPECT_TRUE(browser->isVisible());
    toggle->trigger();
    EXPECT_FALSE(browser->isVisible());

    // Destroying the window and building another stands for a restart; the hidden state can only
    // come back through the settings.
    window.reset();
    openWindow();
    EXPECT_FALSE(browser->isVisible()) << "hidden in the last window, hidden in the next";
    EXPECT_FALSE(browser->toggleViewAction()->isChecked());
    browser->toggleViewAction()->trigger();
    EXPECT_TRUE(browser->isVisible());

    window.reset();
    openWindow();
    EXPECT_TRUE(browser->isVisible());
}

TEST_F(SeriesBrowserWindow, TheViewShowsPatientDirectionsOnlyForARealOrientation)
{
    VLOrientationOverlay *overlay = vc->orientationOverlay();
    // The order is top, bottom, left, right, and the expected letters below follow it index by
    // index.
    const QLabel *edges[] = {overlay->topLabel(), overlay->bottomLabel(), overlay->leftLabel(), overlay->rightLabel()};
    for (const QLabel *label : edges)
        EXPECT_FALSE(label->isVisible()) << "the sample's geometry is a stand-in";

    // The change is made on a copy, then shown through the document, so the overlay is updated by
    // the same path as for an opened volume and the volume on screen is not altered underneath it.
    auto volume = std::make_shared<VLData>(*vc->renderer()->vldata());
    volume->setNominalDirection(false);
    VLOpenedVolume oriented = vc->document()->opened();
    oriented.volume = volume;
    vc->document()->show(oriented);
    // For an axial slice these are anterior at the top, posterior at the bottom, and the patient's
    // right on the left side of the screen.
    const char *letters[] = {"A", "P", "R", "L"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(edges[i]->isVisible());
        EXPECT_EQ(edges[i]->text(), letters[i]);
    }
    const QRect view = vc->view()->rect();
    EXPECT_EQ(overlay->geometry(), view);
    EXPECT_NEAR(overlay->topLabel()->geometry().center().x(), view.center().x(), 2);
    EXPECT_NEAR(overlay->leftLabel()->geometry().center().y(), view.center().y(), 2);
    // The letter must lie wholly inside the view yet in its right half, which leaves its exact
    // margin free.
    EXPECT_LT(overlay->rightLabel()->geometry().right(), view.right());
    EXPECT_GT(overlay->rightLabel()->geometry().left(), view.center().x());
}

// Thumbnails are windowed with the slice's own level and width, inverted for
// MONOCHROME1 as the 2D view shows them.
TEST(SeriesThumbnail, WindowsTheSliceWithItsOwnValues)
{
    // Level 8 and width 8 span 4 to 12. Sample 0 lies below and 15 above, so they take the two
    // ends of the grey scale. Sample 8 is halfway, 127.5, expected as 128 in both photometric
    // cases.
    const struct {
        const char *photometric;
        int darkest, middle, brightest;
    } cases[] = {{"MONOCHROME2", 0, 128, 255}, {"MONOCHROME1", 255, 128, 0}};
    for (const auto &c : cases) {
        TempDir dir;
        DicomFixture slice = DicomFixture::ramp(2, 8); // samples 0 … 15
        slice.photometric = c.photometric;
        slice.texts[DCM_WindowCenter] = "8";
        slice.texts[DCM_WindowWidth] = "8";
        slice.save(dir / "slice.dcm");
        const std::shared_ptr<VLDicomFile> file = VLDicomFile::initWithDCMFile3((dir / "slice.dcm").string());
        ASSERT_TRUE(file);
        const QImage image = VLSeriesThumbnail::windowed(*file);
        // QSize takes the width first while the ramp was given its rows first: 2 rows of 8 become
        // 8 × 2.
        ASSERT_EQ(image.size(), QSize(8, 2));
        EXPECT_EQ(qGray(image.pixel(0, 0)), c.darkest) << c.photometric;   // 0, below the window
        EXPECT_EQ(qGray(image.pixel(0, 1)), c.middle) << c.photometric;    // 8, the level
        EXPECT_EQ(qGray(image.pixel(7, 1)), c.brightest) << c.photometric; // 15, above the window
        // The limit applies to the longer side and the shape is kept, so 8 × 2 at a limit of 4
        // becomes 4 × 1.
        EXPECT_EQ(VLSeriesThumbnail::fromFile(dir / "slice.dcm", 4).size(), QSize(4, 1));
    }
}

// A multi-frame loop is one file but a stack of its frames: the browser
// counts the frames and draws the middle one.
TEST_F(SeriesBrowserWindow, AMultiFrameLoopCountsItsFrames)
{
    MultiFrameFixture loop = MultiFrameFixture::constant(4, 4, {10, 20, 30, 40, 50});
    loop.image.texts[DCM_SeriesInstanceUID] = thinUID;
    loop.image.texts[DCM_Modality] = "US";
    loop.save(dir / "loop.dcm");
    vc->openPath(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(waitFor([&] { return listed(thinUID) != nullptr; }));
    // One file gives a count of five, so the column must come from the frames and not from the
    // number of files.
    EXPECT_EQ(listed(thinUID)->text(VLSeriesBrowser::SlicesColumn), "5");
    EXPECT_TRUE(waitFor([&] { return !listed(thinUID)->icon(0).isNull(); }));
    // The volume is loaded apart from the listing; its depth must agree with the count in the row.
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 5; }));
}
