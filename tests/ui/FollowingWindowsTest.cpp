// The 3D windows follow the main view: a new study in the main window is the
// new volume of every 3D window opened from it, their titles name what they
// show, and File ▸ Close (Ctrl+W) closes one.

#include "DicomFixture.h"
#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLPresetMenu.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLVolumeTitle.h"
#include "ViewController2D.h"
#include "ViewController3D.h"
#include "WindowController2D.h"
#include "WindowController3D.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QSettings>
#include <QTest>

#include <map>
#include <optional>
#include <string>

namespace {

// One study of one series in its own folder: slices of rows × columns at
// 1 mm apart, with the texts given (and nothing for the ones left out).
struct Study {
    std::string folder;
    std::string seriesUID;
    int slices = 3;
    uint16_t rows = 8;
    uint16_t columns = 16;
    std::map<DcmTagKey, std::string> texts;
};

class FollowingWindows : public MainWindowTest {
protected:
    QString write(const Study &study)
    {
        const std::filesystem::path folder = dir / study.folder;
        std::filesystem::create_directories(folder);
        for (int i = 1; i <= study.slices; ++i) {
            DicomFixture slice = DicomFixture::ramp(study.rows, study.columns);
            slice.texts = study.texts;
            slice.texts[DCM_Modality] = "MR";
            slice.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.2.1125.9." + study.folder;
            slice.texts[DCM_SeriesInstanceUID] = study.seriesUID;
            slice.texts[DCM_InstanceNumber] = std::to_string(i);
            slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(i);
            slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
            slice.texts[DCM_PixelSpacing] = "1\\1";
            slice.save(folder / ("slice" + std::to_string(i) + ".dcm"));
        }
        return QString::fromStdString(folder.string());
    }

    // Opens the study as the menu would and waits for it on screen.
    void open(const Study &study)
    {
        vc->openPath(write(study));
        ASSERT_TRUE(waitFor([&] {
            const std::shared_ptr<const VLData> shown = vc->renderer()->vldata();
            return shown->depth() == uint64_t(study.slices) && shown->width() == study.columns &&
                   shown->height() == study.rows;
        }));
    }

    static bool draws(const WindowController3D &viewer, const Study &study)
    {
        const VLFrameState3D state = viewer.vc()->renderer()->state();
        return state.depth == uint64_t(study.slices) && state.width == study.columns && state.height == study.rows;
    }

    TempDir dir;
};

const Study studyA{"a", "1.2.826.0.1.3680043.2.1125.9.1", 3, 8, 16,
                   {{DCM_PatientName, "DOE^JANE"}, {DCM_SeriesNumber, "4"}, {DCM_SeriesDescription, "HEAD"}}};
const Study studyB{"b", "1.2.826.0.1.3680043.2.1125.9.2", 4, 12, 10,
                   {{DCM_PatientName, "ROE^RICHARD"}, {DCM_SeriesNumber, "7"}, {DCM_SeriesDescription, "CHEST"}}};

} // namespace

TEST_F(FollowingWindows, Both3DWindowsShowTheNextStudyAndNameIt)
{
    open(studyA);
    vc->menuShow3DViewerAction();
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->wc3D() && vc->wc3D2());
    for (WindowController3D *viewer : {vc->wc3D(), vc->wc3D2()}) {
        EXPECT_TRUE(draws(*viewer, studyA));
        EXPECT_TRUE(waitFor([&] { return viewer->windowTitle() == "DOE^JANE — series 4 HEAD — stack 1/1"; }))
            << viewer->windowTitle().toStdString();
    }

    open(studyB);
    for (WindowController3D *viewer : {vc->wc3D(), vc->wc3D2()}) {
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_TRUE(draws(*viewer, studyB));
        EXPECT_TRUE(waitFor([&] { return viewer->windowTitle() == "ROE^RICHARD — series 7 CHEST — stack 1/1"; }))
            << viewer->windowTitle().toStdString();
        // The window labels read the new volume's window.
        EXPECT_EQ(viewer->vc()->wlLabel()->text().left(3), "WL:");
    }
}

TEST_F(FollowingWindows, TheDocumentHoldsWhatTheViewShows)
{
    const std::shared_ptr<VLReadingDocument> &document = vc->document();
    const std::weak_ptr<const VLData> before = document->volume();
    ASSERT_FALSE(before.expired());
    open(studyA);
    EXPECT_EQ(document->volume(), vc->renderer()->vldata());
    // Nothing in the window (panes, viewports, 3D windows) keeps the volume
    // shown before: a study opened over the sample does not hold both.
    EXPECT_TRUE(waitFor([&] { return before.expired(); }));
    // The folder's one stack, scanned once for the browser and the open alike.
    // The listing is handed over on its own, and may come just after the
    // volume when the open finishes before its continuation is attached.
    const auto lists = [&](const Study &study) {
        return document->catalogue().size() == 1u && document->catalogue().front().seriesUID == study.seriesUID;
    };
    ASSERT_TRUE(waitFor([&] { return lists(studyA); }));
    ASSERT_TRUE(document->opened().stack);
    EXPECT_EQ(document->opened().stack->seriesUID, studyA.seriesUID);

    // A window set in the view is the document's.
    vc->renderer()->setWl(123);
    vc->renderer()->setWw(456);
    EXPECT_EQ(document->window().wl, 123);
    EXPECT_EQ(document->window().ww, 456);

    open(studyB);
    EXPECT_EQ(document->volume(), vc->renderer()->vldata());
    EXPECT_EQ(document->window().wl, vc->renderer()->wl());
    EXPECT_EQ(document->window().ww, vc->renderer()->ww());
    ASSERT_TRUE(waitFor([&] { return lists(studyB); }));
}

TEST_F(FollowingWindows, A3DWindowKeepsItsPresetOrTableOnTheNextStudy)
{
    open(studyA);
    vc->menuShow3DViewerAction();
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->wc3D() && vc->wc3D2());
    vc->wc3D()->presetMenu()->choosePreset("mr-default");
    vc->wc3D2()->item3Action(); // the black-and-white table

    open(studyB);
    ASSERT_TRUE(draws(*vc->wc3D(), studyB) && draws(*vc->wc3D2(), studyB));
    EXPECT_EQ(vc->wc3D()->presetMenu()->currentPreset(), "mr-default");
    EXPECT_EQ(vc->wc3D()->vc()->renderer()->state().preset.name, "mr-default");
    EXPECT_EQ(vc->wc3D2()->presetMenu()->currentPreset(), "bw");
    EXPECT_EQ(vc->wc3D2()->vc()->renderer()->clutmode(), 1);
}

TEST_F(FollowingWindows, AVolumeThe3DViewerCannotDrawClosesTheWindowsThatFollow)
{
    open(studyA);
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->wc3D());
    Study twoSlices = studyB;
    twoSlices.slices = 2;
    open(twoSlices);
    EXPECT_FALSE(vc->wc3D()->isVisible());
}

TEST_F(FollowingWindows, CtrlWClosesThe3DWindowOnly)
{
    open(studyA);
    vc->menuShow3DViewerAction();
    WindowController3D *viewer = vc->wc3D();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    QApplication::setActiveWindow(viewer);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == viewer; }));
    QTest::keyClick(viewer, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(viewer->findChild<QAction *>("actionClose3D"));
}

TEST(VolumeTitle, NamesWhatIsKnownAndLeavesOutTheRest)
{
    struct Case {
        VLVolumeTitle title;
        std::optional<size_t> stack;
        std::optional<size_t> stacks;
        const char *expected;
    };
    const Case cases[] = {
        {VLVolumeTitle::sample(), std::nullopt, std::nullopt, "Sample volume"},
        {VLVolumeTitle::file("brain.nii.gz"), std::nullopt, std::nullopt, "brain.nii.gz"},
        {VLVolumeTitle::series("study", "DOE^JANE", 4, "HEAD"), 1, 2, "DOE^JANE — series 4 HEAD — stack 2/2"},
        {VLVolumeTitle::series("study", "DOE^JANE", 4, "HEAD"), 0, std::nullopt, "DOE^JANE — series 4 HEAD — stack 1"},
        {VLVolumeTitle::series("study", std::nullopt, 4, std::nullopt), 0, 1, "series 4 — stack 1/1"},
        {VLVolumeTitle::series("study", "  ", std::nullopt, "HEAD"), 0, 3, "HEAD — stack 1/3"},
        {VLVolumeTitle::series("study", "DOE^JANE", std::nullopt, std::nullopt), std::nullopt, std::nullopt,
         "DOE^JANE"},
        {VLVolumeTitle::series("study", std::nullopt, std::nullopt, ""), 0, 1, "study"},
    };
    for (const Case &c : cases) {
        VLVolumeTitle title = c.title;
        if (c.stack)
            title.setStack(*c.stack, c.stacks);
        EXPECT_EQ(title.text().toStdString(), c.expected);
    }
}
