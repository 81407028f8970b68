// Several studies in the series browser at once, driven as a reader would:
// added beside the study on view, grouped by patient and newest first,
// another patient's marked, closed one at a time, and dragged as stacks.

#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLPacsMenu.h"
#include "VLRecentMenu.h"
#include "VLSeriesBrowser.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Goes through UTF-16, so a folder name with letters outside ASCII comes out the same whichever
// narrow encoding the platform gives std::filesystem.
QString q(const std::filesystem::path &path) { return QString::fromStdU16String(path.u16string()); }

struct StudyText {
    std::string folder;
    std::string patient;
    std::string date;
    std::string description;
};

// Fixture for a browser that holds more than one study. A test writes its studies under dir, puts
// the first on view with openFirst and adds the rest. Loading finishes while the event loop runs,
// so tests wait on the tree or the view before they check anything else.
class SeveralStudies : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base goes first, because browser is borrowed from its window.
        MainWindowTest::SetUp();
        browser = window->seriesBrowser();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        // Cleared after the base has torn down, so that nothing stored up to then reaches the next
        // test. A plain QSettings uses the application's own names, which the test main sets apart
        // from the user's.
        QSettings().clear();
    }

    // A study of three axial slices in a folder of its own; its study and
    // series UIDs end in the folder's number.
    QString writeStudy(int number, const std::string &patient, const std::string &date, const std::string &description,
                       const std::string &patientID = {}, const std::string &time = {})
    {
        const std::filesystem::path folder = dir.path() / ("study" + std::to_string(number));
        std::filesystem::create_directories(folder);
        // The series UID extends this one: study 3 ends in .73 and its series in .73.1. Tests
        // build both from the number alone, so this line and seriesUID have to change together.
        const std::string study = std::string(StudySlice::study) + ".7" + std::to_string(number);
        // Each slice is a copy, and insert_or_assign replaces a value that axialSeries may already
        // have set. All three slices get the same study UID and texts, so they group as one study.
        for (StudySlice slice : axialSeries("IM", seriesUID(number), 3, 2.5)) {
            slice.texts.insert_or_assign(DCM_StudyInstanceUID, study);
            slice.texts.insert_or_assign(DCM_PatientName, patient);
            slice.texts.insert_or_assign(DCM_StudyDate, date);
            slice.texts.insert_or_assign(DCM_StudyDescription, description);
            // Without an ID the tag stays as axialSeries made it, so the tests that leave it out
            // tell their patients apart by name.
            if (!patientID.empty())
                slice.texts.insert_or_assign(DCM_PatientID, patientID);
            if (!time.empty())
                slice.texts.insert_or_assign(DCM_StudyTime, time);
            slice.save(folder);
        }
        // Tests compare this very string with pathOf and with the dragged path, so it must be the
        // form handed to openPath or addPaths.
        return q(folder);
    }

    static std::string seriesUID(int number) { return std::string(StudySlice::study) + ".7" + std::to_string(number) + ".1"; }

    std::string seriesOnView() const
    {
        // The stack is null when what is open did not come from a series, as with the sample
        // volume. The empty string then equals no seriesUID, and a wait on it simply goes on.
        const std::shared_ptr<const VLStack> &stack = vc->document()->opened().stack;
        return stack ? stack->seriesUID : std::string();
    }

    // Reads the study rows from top to bottom, so comparing the list checks their order and their
    // wording at once.
    QStringList studyRows() const
    {
        QStringList rows;
        for (int i = 0; i < browser->tree()->topLevelItemCount(); ++i)
            rows << browser->tree()->topLevelItem(i)->text(VLSeriesBrowser::SeriesColumn);
        return rows;
    }

    int studiesListed() const { return browser->tree()->topLevelItemCount(); }

    // Opens the first study as File ▸ Open would and waits until it is on view.
    void openFirst(const QString &folder, int number)
    {
        vc->openPath(folder);
        // Waits for both the view and the list. The count of one also shows that nothing else is
        // listed before a test starts adding.
        ASSERT_TRUE(waitFor([&] { return seriesOnView() == seriesUID(number) && studiesListed() == 1; }));
    }

    // Sends the window the two events of a real drop, with Ctrl held in both. The enter event
    // comes first, since a drop target accepts or refuses the drag there. sendEvent returns only
    // after the event is handled, so the mime data can live on this function's stack.
    void dropWithCtrl(const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPointF centre(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent event(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(window.get(), &event);
    }

    // Gives the temporary message only, and an empty string once that has been cleared or has
    // timed out.
    QString status() const { return window->statusBar()->currentMessage(); }

    // Destroyed with the fixture object, which is after TearDown, so the studies stay on disk
    // while the window is taken down.
    TempDir dir;
    // Owned by the window; use it only between SetUp and TearDown.
    VLSeriesBrowser *browser = nullptr;
};

} // namespace

TEST_F(SeveralStudies, AddedStudiesAreListedByPatientNewestFirstAndOthersMarked)
{
    const QString first = writeStudy(1, "DOE^JANE", "20240102", "HEAD");
    const QString prior = writeStudy(2, "DOE^JANE", "20250305", "FOLLOW UP");
    const QString other = writeStudy(3, "ROE^RICHARD", "20230101", "CHEST");
    openFirst(first, 1);

    EXPECT_EQ(window->addToBrowserAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    VLFileChooser chooser = VLFileChooser::dialogs();
    // Stands in for the folder dialog, which would otherwise wait for a user. The other choosers
    // stay as dialogs() made them. The lambda refers to the local prior, so it must not be called
    // once the test has ended.
    chooser.chooseDicomFileOrFolder = [&](QWidget *) { return prior; };
    vc->setFileChooser(chooser);
    window->addToBrowserAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 2; }));
    vc->addPaths({other});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 3; }));
    // The message names the folder and counts what this one call added, so it says 1 study
    // although three are listed by now.
    EXPECT_EQ(status(), "Added study3 to the browser: 1 study");

    // Dates are stored as 20250305 and shown as 2025-03-05.
    EXPECT_EQ(studyRows(), (QStringList{"DOE^JANE  ·  2025-03-05  ·  FOLLOW UP", "DOE^JANE  ·  2024-01-02  ·  HEAD",
                                        "ROE^RICHARD  ·  2023-01-01  ·  CHEST"}));
    // The view stays on the study it showed.
    EXPECT_EQ(seriesOnView(), seriesUID(1));
    QTreeWidget *tree = browser->tree();
    // The mark is relative to the patient on view, here DOE^JANE, so both of her studies stay
    // unmarked, the added one too.
    EXPECT_FALSE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(0)));
    EXPECT_FALSE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(1)));
    ASSERT_TRUE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(2)));
    EXPECT_TRUE(tree->topLevelItem(2)->toolTip(VLSeriesBrowser::SeriesColumn).contains("Another patient"));
    // Compares two rows instead of naming a colour, so the test holds under any palette that keeps
    // them different.
    EXPECT_NE(tree->topLevelItem(2)->foreground(VLSeriesBrowser::SeriesColumn).color(),
              tree->topLevelItem(0)->foreground(VLSeriesBrowser::SeriesColumn).color());

    // Each stack row opens from its own study's path.
    QTreeWidgetItem *priorStack = browser->itemFor(QString::fromStdString(seriesUID(2)), 0);
    ASSERT_TRUE(priorStack);
    EXPECT_EQ(VLSeriesBrowser::pathOf(priorStack), prior);
    // Showing the other patient's study marks the first patient's instead.
    QSignalSpy activated(browser, &VLSeriesBrowser::stackActivated);
    // Emits the tree's own signal, as a double click or Enter on the row would. The browser
    // answers within the emit, so the spy can be read on the next line, while the loading that
    // follows needs a wait.
    emit tree->itemActivated(browser->itemFor(QString::fromStdString(seriesUID(3)), 0), 0);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.front().at(0).toString(), other);
    ASSERT_TRUE(waitFor([&] { return seriesOnView() == seriesUID(3); }));
    // Rows 0 and 2 are still the same studies: a change of view moves the marks but not the order.
    EXPECT_TRUE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(0)));
    EXPECT_FALSE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(2)));
}

TEST_F(SeveralStudies, PatientsOfOneNameStayApartAndOneDaysStudiesGoByTime)
{
    const QString morning = writeStudy(1, "DOE^JANE", "20240102", "HEAD", "A1", "080000");
    // Date, name, ID and description equal those of the morning study, so only the time can order
    // the two. The fraction of a second is legal in a DICOM time and must not upset the
    // comparison.
    const QString evening = writeStudy(2, "DOE^JANE", "20240102", "HEAD", "A1", "170000.5");
    const QString namesake = writeStudy(3, "DOE^JANE", "20250101", "CHEST", "B2", "090000");
    openFirst(morning, 1);
    vc->addPaths({evening});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 2; }));
    vc->addPaths({namesake});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 3; }));

    QTreeWidget *tree = browser->tree();
    // The rows of morning and evening read alike, so they are told apart by path. The namesake's
    // study is the newest of the three and still comes last, which shows that studies are grouped
    // by patient before dates count, and that the ID separates two patients of one name.
    EXPECT_EQ(VLSeriesBrowser::pathOf(tree->topLevelItem(0)), evening);
    EXPECT_EQ(VLSeriesBrowser::pathOf(tree->topLevelItem(1)), morning);
    EXPECT_EQ(VLSeriesBrowser::pathOf(tree->topLevelItem(2)), namesake);
    EXPECT_FALSE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(0)));
    EXPECT_FALSE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(1)));
    EXPECT_TRUE(VLSeriesBrowser::isOtherPatient(tree->topLevelItem(2)));
}

TEST_F(SeveralStudies, AStackRowDragsItsPathSeriesAndStack)
{
    const QString first = writeStudy(1, "DOE^JANE", "20240102", "HEAD");
    const QString second = writeStudy(2, "DOE^JANE", "20250305", "FOLLOW UP");
    openFirst(first, 1);
    vc->addPaths({second});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 2; }));
    // Covers the study that was opened as well as the one added later; each must carry its own
    // path and not that of the study on view.
    for (const auto &[number, path] : {std::pair{1, first}, std::pair{2, second}}) {
        QTreeWidgetItem *row = browser->itemFor(QString::fromStdString(seriesUID(number)), 0);
        ASSERT_TRUE(row);
        // The caller owns what mimeData returns, hence the unique_ptr.
        const std::unique_ptr<QMimeData> data(browser->mimeData(row));
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->hasFormat("application/x-vlview-stack"));
        // The payload is UTF-8 text in three lines: the study's path, the series UID and the
        // stack's index in that series. For study 1 that is its folder, the UID ending in .71.1,
        // and 0.
        EXPECT_EQ(QString::fromUtf8(data->data("application/x-vlview-stack")).split('\n'),
                  (QStringList{path, QString::fromStdString(seriesUID(number)), "0"}));
        // A study row is no stack to drag.
        EXPECT_EQ(browser->mimeData(row->parent()), nullptr);
    }
}

TEST_F(SeveralStudies, CtrlWithADropOrARecentEntryAddsAndPlainOnesReplace)
{
    const QString first = writeStudy(1, "DOE^JANE", "20240102", "HEAD");
    const QString dropped = writeStudy(2, "DOE^JANE", "20250305", "FOLLOW UP");
    const QString recent = writeStudy(3, "DOE^JANE", "20230101", "OLD");
    const QString files = writeStudy(4, "DOE^JANE", "20220101", "FILES");
    openFirst(first, 1);
    dropWithCtrl({dropped});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 2; }));
    // The modifiers are passed in, so the test needs no key held down on a real keyboard.
    window->recentMenu()->choose({recent}, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 3; }));
    // Files dropped together are one study, as a plain drop of them opens.
    dropWithCtrl({files + "/IM1", files + "/IM2"});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 4; }));
    // Three additions in a row have left the view on the first study.
    EXPECT_EQ(seriesOnView(), seriesUID(1));
    QTreeWidgetItem *dropped2 = browser->itemFor(QString::fromStdString(seriesUID(4)), 0);
    ASSERT_TRUE(dropped2);
    // The folder holds three slices but only two files were dropped, so a count of 3 would mean
    // that the whole folder had been read.
    EXPECT_EQ(dropped2->text(VLSeriesBrowser::SlicesColumn), "2");
    emit browser->tree()->itemActivated(dropped2, 0);
    ASSERT_TRUE(waitFor([&] { return seriesOnView() == seriesUID(4); }));
    // Without Ctrl an entry replaces what is open, as it always has.
    window->recentMenu()->choose({dropped}, Qt::NoModifier);
    // The list falls from four studies to one, and the view moves to the chosen one.
    ASSERT_TRUE(waitFor([&] { return seriesOnView() == seriesUID(2) && studiesListed() == 1; }));
}

TEST_F(SeveralStudies, CloseStudyTakesOutTheSelectedOneElseTheOneOnView)
{
    const QString first = writeStudy(1, "DOE^JANE", "20240102", "HEAD");
    const QString second = writeStudy(2, "DOE^JANE", "20250305", "FOLLOW UP");
    const QString third = writeStudy(3, "ROE^RICHARD", "20230101", "CHEST");
    openFirst(first, 1);
    vc->addPaths({second});
    // Follows the other call without a wait, so a second request must not displace one still
    // loading.
    vc->addPaths({third});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 3; }));
    // Held weakly, so that the test itself does not keep the volume alive and spoil the check that
    // it was released.
    std::weak_ptr<const VLData> firstVolume = vc->document()->volume();

    // The selected study goes; the view stays.
    browser->tree()->setCurrentItem(browser->studyItemFor(third, QString::fromStdString(std::string(StudySlice::study) + ".73")));
    window->closeStudyAction()->trigger();
    // Closing takes the row out at once, so no wait is needed here.
    EXPECT_EQ(studyRows(), (QStringList{"DOE^JANE  ·  2025-03-05  ·  FOLLOW UP", "DOE^JANE  ·  2024-01-02  ·  HEAD"}));
    EXPECT_EQ(seriesOnView(), seriesUID(1));
    EXPECT_TRUE(status().startsWith("Closed ROE^RICHARD"));

    // Nothing selected: the study on view goes, and the next one listed shows.
    browser->tree()->clearSelection();
    window->closeStudyAction()->trigger();
    EXPECT_EQ(studyRows(), (QStringList{"DOE^JANE  ·  2025-03-05  ·  FOLLOW UP"}));
    // The next study still has to be loaded, unlike the list, which was right immediately.
    ASSERT_TRUE(waitFor([&] { return seriesOnView() == seriesUID(2); }));
    // Lets pending events run first, since one of them could still hold the old volume.
    QTest::qWait(50);
    // Nothing keeps the closed study's volume: it is read again if reopened.
    EXPECT_TRUE(firstVolume.expired());

    // The last study closed: the sample volume, and a status that says so.
    browser->tree()->clearSelection();
    window->closeStudyAction()->trigger();
    EXPECT_EQ(studiesListed(), 0);
    // The depth identifies the sample: the studies written here have three slices each.
    EXPECT_EQ(vc->document()->volume()->depth(), 463u);
    EXPECT_TRUE(status().contains("sample volume")) << status().toStdString();
    EXPECT_FALSE(vc->showsNothing());

    // With an empty list the action only reports that there is nothing to close.
    window->closeStudyAction()->trigger();
    EXPECT_TRUE(status().startsWith("No study to close")) << status().toStdString();
}

TEST_F(SeveralStudies, AStudyWhoseFilesVanishedSaysWhyAndTheRestStay)
{
    const QString first = writeStudy(1, "DOE^JANE", "20240102", "HEAD");
    const QString second = writeStudy(2, "DOE^JANE", "20250305", "FOLLOW UP");
    openFirst(first, 1);
    vc->addPaths({second});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 2; }));
    // The study is already listed when its folder disappears, so the browser holds a path that no
    // longer leads anywhere.
    std::filesystem::remove_all(second.toStdU16String());
    // Adding the same path again makes the program look at the disk. It finds nothing, takes out
    // the stale row, and the count goes from 2 to 1.
    vc->addPaths({second});
    ASSERT_TRUE(waitFor([&] { return studiesListed() == 1; }));
    EXPECT_TRUE(status().contains("not there any more")) << status().toStdString();
    EXPECT_TRUE(status().contains("no longer listed")) << status().toStdString();
    EXPECT_EQ(studyRows(), (QStringList{"DOE^JANE  ·  2024-01-02  ·  HEAD"}));
    EXPECT_EQ(seriesOnView(), seriesUID(1));
}

// A retrieve brings a prior to compare with: it comes on view and joins the
// studies listed instead of replacing them.
TEST_F(SeveralStudies, ARetrievedStudyIsListedBesideTheOpenOnes)
{
    const QString first = writeStudy(1, "DOE^JANE", "20240102", "HEAD");
    const QString retrieved = writeStudy(2, "DOE^JANE", "20200101", "PRIOR");
    const QString whole = writeStudy(3, "DOE^JANE", "20190101", "OLDER");
    openFirst(first, 1);
    struct Case {
        QString folder;
        // Empty when the whole folder is meant and no single series was asked for.
        QString series;
        int number;
    };
    const Case cases[] = {{retrieved, QString::fromStdString(seriesUID(2)), 2}, {whole, QString(), 3}};
    int listed = 1;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.folder.toStdString());
        // Emits the menu's signal directly, so the test needs no server to retrieve from.
        emit window->pacsMenu()->openFolder(each.folder, each.series);
        ++listed;
        // The count must reach 2 and then 3; a retrieve that replaced the open studies would leave
        // it at 1.
        ASSERT_TRUE(waitFor([&] { return seriesOnView() == seriesUID(each.number) && studiesListed() == listed; }));
    }
    // Sorted by study date, so the retrieved studies come below the first even though each was on
    // view after it.
    EXPECT_EQ(studyRows(), (QStringList{"DOE^JANE  ·  2024-01-02  ·  HEAD", "DOE^JANE  ·  2020-01-01  ·  PRIOR",
                                        "DOE^JANE  ·  2019-01-01  ·  OLDER"}));
}
