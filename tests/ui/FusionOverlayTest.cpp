// Fusion and overlays in the main window: a second stack fused through the
// call View ▸ Fuse With… makes and through a drop with Shift held, its
// toolbar (F2, opacity, colour table), stacks of another frame of reference
// or elsewhere in space, and a label map in the Segments dock and the probe.

#include "MainWindowTest.h"
#include "QtTestWait.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLFuseWithDialog.h"
#include "VLFusionControls.h"
#include "VLMprView.h"
#include "VLOverlayCommands.h"
#include "VLOverlayProbe.h"
#include "VLRenderer2D.h"
#include "VLSegmentsDock.h"
#include "VLSeriesBrowser.h"
#include "VLSeriesTree.h"
#include "VLViewLayout.h"
#include "VLViewOverlayState.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QSlider>
#include <QTreeWidget>

#include <cstring>

namespace {

// The checks tell the stacks apart by these series UIDs. All but the "other frame" series are
// written with the shared frame of reference.
const std::string ctUID = "1.2.826.0.1.3680043.2.1125.26.1";
const std::string petUID = "1.2.826.0.1.3680043.2.1125.26.2";
const std::string otherFrameUID = "1.2.826.0.1.3680043.2.1125.26.3";
const std::string farUID = "1.2.826.0.1.3680043.2.1125.26.4";
const std::string frameOfReference = "1.2.826.0.1.3680043.2.1125.26.99";

// Tests start with openCt(), which writes the study, sets the folder that fuse() and dropStack()
// pass on, and puts the CT on view. Loading runs through the event loop, so results are awaited
// with waitFor and then read back from the renderer, the dock or the failure box.
class FusionWindow : public MainWindowTest {
protected:
    // Four axial series of three 4 × 4 slices 2.5 mm apart: a CT, a PET in
    // the same frame of reference and place, a CT of another frame of
    // reference in the same place, and a CT half a metre above.
    void writeStudy()
    {
        // The order matters: it gives the series numbers 1 to 4, and the PET's 2 shows up in the
        // Fuse With list. Three slices span 5 mm from first to last, so a shift of 500 mm leaves
        // no overlap.
        const struct {
            std::string prefix, uid, modality, frame;
            double shift;
        } series[] = {{"CT", ctUID, "CT", frameOfReference, 0.0},
                      {"PET", petUID, "PT", frameOfReference, 0.0},
                      {"OTHER", otherFrameUID, "CT", "1.2.826.0.1.3680043.2.1125.26.98", 0.0},
                      {"FAR", farUID, "CT", frameOfReference, 500.0}};
        int number = 0;
        for (const auto &s : series) {
            ++number;
            // Taken by value, since the name, position and texts are changed before saving.
            for (StudySlice slice : axialSeries(s.prefix, s.uid, 3, 2.5)) {
                slice.name += ".dcm";
                (*slice.position)[2] += s.shift;
                slice.texts.insert_or_assign(DCM_SeriesNumber, std::to_string(number));
                slice.texts.insert_or_assign(DCM_FrameOfReferenceUID, s.frame);
                slice.save(dir.path());
                // Must follow the save, because it rewrites the file on disk.
                setModality(dir.path() / slice.name, s.modality);
            }
        }
        folder = QString::fromStdString(dir.path().string());
    }

    // The slice fixture writes every slice as CT.
    static void setModality(const std::filesystem::path &file, const std::string &modality)
    {
        // A failed assertion here leaves this helper only; the test is marked as failed, but
        // writeStudy goes on with the next slice.
        DcmFileFormat format;
        ASSERT_TRUE(format.loadFile(file.c_str()).good());
        ASSERT_TRUE(format.getDataset()->putAndInsertString(DCM_Modality, modality.c_str()).good());
        ASSERT_TRUE(format.saveFile(file.c_str()).good());
    }

    // The CT is the study's first series, which a plain open shows.
    void openCt()
    {
        writeStudy();
        vc->openPath(folder);
        // The browser's listing and the volume arrive separately, so both are awaited. Tests that
        // name another series need it listed before they start.
        ASSERT_TRUE(waitFor([&] { return window->seriesBrowser()->itemFor(QString::fromStdString(petUID), 0); }));
        ASSERT_TRUE(waitFor([&] { return shows(ctUID); }));
    }

    bool shows(const std::string &uid) const
    {
        // An opened volume need not come from a stack, so that is tested before its UID is read.
        const VLOpenedVolume &opened = vc->document()->opened();
        return opened.stack && opened.stack->seriesUID == uid;
    }

    // Stack 0 is enough: the slices of each series are evenly spaced and form a single stack.
    void fuse(const std::string &uid) { window->fuseWith(folder, QString::fromStdString(uid), 0); }

    // Returned by value, as a picture of the moment: call it again after each change instead of
    // keeping the result.
    VLViewOverlays drawn() const { return vc->renderer()->overlays(); }

    bool fusedWith(const std::string &uid) const
    {
        const VLViewOverlays overlays = drawn();
        return overlays.fusion && overlays.fusion->seriesUID == uid;
    }

    // Empty while no box is open, so waiting for a text that is not empty also waits for the box.
    QString failure() const { return window->openFailureBox() ? window->openFailureBox()->text() : QString(); }

    // A label map on the CT's own grid: label 1 "Liver" on the first slice,
    // 2 "Spleen" on two voxels of the last.
    std::shared_ptr<const VLOverlay> labelMap(double shift = 0.0, const std::string &referenced = {}) const
    {
        const VLData &ct = *vc->document()->opened().gridVolume();
        // Copying the CT brings its size, spacing and direction along, so the labels line up with
        // it voxel for voxel; the value map, origin and samples are then replaced.
        auto labels = std::make_shared<VLData>(ct);
        labels->setValueMap(VLValueMap{});
        std::array<double, 3> origin = ct.origin();
        origin[2] += shift;
        labels->setOrigin(origin);
        // 4 × 4 = 16 voxels a slice and 48 in all: the first 16 get label 1, the last two label 2,
        // and the rest stay 0, which belongs to no segment.
        const size_t plane = ct.width() * ct.height();
        std::vector<uint16_t> samples(plane * ct.depth(), 0);
        std::fill(samples.begin(), samples.begin() + plane, 1);
        samples.end()[-1] = samples.end()[-2] = 2;
        // The length is in bytes: 48 samples of two bytes make 96.
        labels->setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(uint16_t)));
        VLSegment liver{1, 1, "Liver", {200, 80, 60}, true};
        VLSegment spleen{2, 2, "Spleen", {90, 60, 200}, false};
        auto overlay = std::make_shared<VLOverlay>();
        overlay->path = "labels.nii.gz";
        overlay->modality = "LABELS";
        overlay->name = "labels.nii.gz";
        // With the UID of another listed series here, showOverlay opens that series before it
        // draws the overlay.
        overlay->referencedSeriesUID = referenced;
        overlay->labels.push_back(std::make_shared<VLLabelVolume>(labels, std::vector<VLSegment>{liver, spleen}));
        return overlay;
    }

    // Drags a stack row of the browser over the middle of the view and drops it there.
    void dropStack(const std::string &uid, Qt::KeyboardModifiers modifiers)
    {
        QMimeData data;
        // The row travels as three lines of text: folder, series UID and stack index.
        data.setData(QString::fromLatin1(VLSeriesTree::stackMimeType),
                     (folder + "\n" + QString::fromStdString(uid) + "\n0").toUtf8());
        // The events go to the window and not to the view, so the position has to be in the
        // window's coordinates.
        const QPoint centre = vc->mapTo(window.get(), vc->rect().center());
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(window.get(), &enter);
        QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(window.get(), &move);
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(window.get(), &drop);
    }

    TempDir dir;
    QString folder;
};

} // namespace

// Fuses the PET and follows one state through the 2D view, the MPR view and the toolbar: the
// defaults first, then each control in turn, and removal last.
TEST_F(FusionWindow, AFusedStackIsDrawnByBothViewsAndItsToolbarActsOnIt)
{
    openCt();
    fuse(petUID);
    ASSERT_TRUE(waitFor([&] { return fusedWith(petUID); }));
    // Copied out, because drawn() returns a temporary that is gone after this statement.
    const VLFusion fusion = *drawn().fusion;
    EXPECT_EQ(fusion.modality, "PT");
    EXPECT_EQ(fusion.lut, VLFusionLut::Hot) << "PET is fused in hot iron";
    EXPECT_FLOAT_EQ(fusion.opacity, 0.5f);
    EXPECT_TRUE(fusion.visible);
    EXPECT_TRUE(fusion.sameFrameOfReference);
    ASSERT_TRUE(vc->viewLayout()->mprView()->overlays().fusion);
    EXPECT_EQ(vc->viewLayout()->mprView()->overlays().fusion->seriesUID, petUID);

    VLFusionControls *controls = window->fusionControls();
    EXPECT_TRUE(controls->isVisible());
    EXPECT_TRUE(controls->warningLabel()->text().isEmpty());
    // The slider counts in percent: 0.5 shows as 50, and 80 set below comes back as 0.8.
    EXPECT_EQ(controls->opacitySlider()->value(), 50);
    EXPECT_EQ(controls->showAction()->shortcut(), QKeySequence(Qt::Key_F2));

    // A shortcut fires only in the active window, so the window is activated before F2 is pressed.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_FALSE(drawn().fusion->visible);
    EXPECT_FALSE(vc->viewLayout()->mprView()->overlays().fusion->visible);
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_TRUE(drawn().fusion->visible);

    controls->opacitySlider()->setValue(80);
    EXPECT_FLOAT_EQ(drawn().fusion->opacity, 0.8f);
    // Listed in the order of the combo box, so that an index serves both.
    const VLFusionLut luts[] = {VLFusionLut::Hot, VLFusionLut::Rainbow, VLFusionLut::Grey, VLFusionLut::Labels};
    // Counts down because Hot, index 0, is already chosen: a combo box signals only a change, and
    // starting at 3 makes every step one.
    for (int i = 3; i >= 0; --i) {
        controls->lutBox()->setCurrentIndex(i);
        EXPECT_EQ(drawn().fusion->lut, luts[i]) << controls->lutBox()->currentText().toStdString();
    }

    controls->removeAction()->trigger();
    EXPECT_FALSE(drawn().fusion);
    EXPECT_FALSE(controls->isVisible());
}

// A differing frame of reference does not stop the fusion. The toolbar and the overlay commands
// both carry the warning.
TEST_F(FusionWindow, AStackOfAnotherFrameOfReferenceIsFusedWithAWarning)
{
    openCt();
    fuse(otherFrameUID);
    ASSERT_TRUE(waitFor([&] { return fusedWith(otherFrameUID); }));
    EXPECT_FALSE(drawn().fusion->sameFrameOfReference);
    EXPECT_TRUE(window->fusionControls()->warningLabel()->text().contains("may not be registered"));
    EXPECT_TRUE(window->overlayCommands()->registrationWarning().contains("may not be registered"));
}

TEST_F(FusionWindow, AStackOrLabelMapElsewhereIsRefusedWithBothExtents)
{
    openCt();
    fuse(farUID);
    ASSERT_TRUE(waitFor([&] { return !failure().isEmpty(); }));
    EXPECT_TRUE(failure().contains("does not overlap")) << failure().toStdString();
    // One " mm" for each of the two extents.
    EXPECT_EQ(failure().count(" mm"), 2) << failure().toStdString();
    EXPECT_FALSE(drawn().fusion);

    // The first box has to be gone before the next attempt, or failure() would still return its
    // text and the wait below would end at once.
    window->openFailureBox()->close();
    ASSERT_TRUE(waitFor([&] { return !window->openFailureBox(); }));
    window->overlayCommands()->showOverlay(labelMap(400.0));
    ASSERT_TRUE(waitFor([&] { return !failure().isEmpty(); }));
    EXPECT_TRUE(failure().startsWith("labels.nii.gz does not overlap")) << failure().toStdString();
    EXPECT_TRUE(drawn().overlays.empty());
}

TEST_F(FusionWindow, ASeriesDroppedOnTheViewWithShiftHeldIsFused)
{
    openCt();
    dropStack(petUID, Qt::NoModifier);
    // A fusion would arrive later through the event loop, so checking straight after the drop
    // would pass even if one had been started.
    QTest::qWait(200);
    EXPECT_FALSE(drawn().fusion) << "without Shift a series is not fused";
    dropStack(petUID, Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return fusedWith(petUID); }));
}

TEST_F(FusionWindow, ALabelMapFillsTheSegmentsDockAndTheProbeNamesItsSegments)
{
    openCt();
    // One that arrives while its stack is still being read (as --overlay
    // does at the start) waits for it.
    vc->openSeries(folder, QString::fromStdString(ctUID), 0);
    // Nothing may turn the event loop between openSeries and the check below, or the stack could
    // finish loading and the overlay would already be drawn.
    window->overlayCommands()->showOverlay(labelMap());
    EXPECT_TRUE(drawn().overlays.empty());
    ASSERT_TRUE(waitFor([&] { return drawn().overlays.size() == 1; }));
    VLSegmentsDock *dock = window->segmentsDock();
    EXPECT_TRUE(dock->isVisible());
    ASSERT_EQ(dock->segmentCount(), 2);
    // 16 voxels of 1 × 1 × 2.5 mm, and two.
    const struct {
        uint32_t value;
        const char *name, *volume;
    } rows[] = {{1, "Liver", "0.040 ml"}, {2, "Spleen", "0.005 ml"}};
    // A millilitre is 1000 mm³: 16 voxels × 2.5 mm³ = 40 mm³ gives 0.040 ml, and 2 × 2.5 = 5 mm³
    // gives 0.005 ml.
    for (const auto &row : rows) {
        QTreeWidgetItem *item = dock->segmentRow(0, row.value);
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_EQ(item->text(VLSegmentsDock::NameColumn), row.name);
        EXPECT_FALSE(item->icon(VLSegmentsDock::NameColumn).isNull()) << "a colour swatch";
        EXPECT_EQ(item->checkState(VLSegmentsDock::ShownColumn), Qt::Checked);
        EXPECT_EQ(item->text(VLSegmentsDock::VolumeColumn), row.volume);
        ASSERT_NE(dock->opacitySlider(item), nullptr);
    }

    const VLData &ct = *vc->document()->opened().gridVolume();
    // The volume's origin lies in the first slice, where every voxel has label 1. The 1.25 passed
    // to the probe is half the slice spacing.
    const glm::dvec3 firstSlice(ct.origin()[0], ct.origin()[1], ct.origin()[2]);
    EXPECT_TRUE(VLOverlayProbe::text(drawn(), firstSlice, 1.25).contains("Liver"));

    dock->segmentRow(0, 1)->setCheckState(VLSegmentsDock::ShownColumn, Qt::Unchecked);
    // Segments are looked up by label value, not by their row in the dock.
    EXPECT_FALSE(drawn().overlays[0].segments.at(1).visible);
    EXPECT_FALSE(VLOverlayProbe::text(drawn(), firstSlice, 1.25).contains("Liver")) << "a hidden segment is not named";
    dock->opacitySlider(dock->segmentRow(0, 2))->setValue(30);
    EXPECT_FLOAT_EQ(drawn().overlays[0].segments.at(2).opacity, 0.3f);
    // The overlay's own row switches a separate flag, which hides the overlay as a whole.
    dock->overlayRow(0)->setCheckState(VLSegmentsDock::ShownColumn, Qt::Unchecked);
    EXPECT_FALSE(drawn().overlays[0].visible);
    dock->overlayRow(0)->setCheckState(VLSegmentsDock::ShownColumn, Qt::Checked);
    EXPECT_TRUE(drawn().overlays[0].visible);

    // With a fused stack the probe reads its value too.
    fuse(petUID);
    ASSERT_TRUE(waitFor([&] { return fusedWith(petUID); }));
    // The fused value leads the text, ahead of any segment names. Only its first digit is
    // compared.
    EXPECT_TRUE(VLOverlayProbe::text(drawn(), firstSlice, 1.25).startsWith(" · fused 1")) << VLOverlayProbe::text(drawn(), firstSlice, 1.25).toStdString();

    window->removeOverlaysAction()->trigger();
    EXPECT_TRUE(drawn().overlays.empty());
    EXPECT_TRUE(drawn().fusion) << "removing the overlays keeps the fused stack";
    EXPECT_EQ(dock->segmentCount(), 0);
    // Put back so that the change of stack below has both an overlay and a fusion to clear.
    window->overlayCommands()->showOverlay(labelMap());

    // Another stack on view: nothing of the last one's stays.
    vc->openSeries(folder, QString::fromStdString(petUID), 0);
    ASSERT_TRUE(waitFor([&] { return shows(petUID); }));
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(dock->segmentCount(), 0);
}

TEST_F(FusionWindow, AnOverlayThatCannotBeReadSaysWhyInTheOpenFailureBox)
{
    openCt();
    // No such file was written, so the read fails, and the reason must reach the same box that a
    // failed open uses.
    window->openOverlay(QString::fromStdString((dir.path() / "missing.nii.gz").string()));
    ASSERT_TRUE(waitFor([&] { return !failure().isEmpty(); }));
    EXPECT_TRUE(drawn().overlays.empty());
    EXPECT_EQ(window->openFailureBox()->windowTitle(), "Cannot open");
}

TEST_F(FusionWindow, AnOverlayOfAnotherListedSeriesOpensThatSeriesAndGoesOverIt)
{
    openCt();
    // The map is built on the CT's grid, which the PET shares, so it still fits once the PET has
    // been opened in the CT's place.
    window->overlayCommands()->showOverlay(labelMap(0.0, petUID));
    ASSERT_TRUE(waitFor([&] { return shows(petUID) && drawn().overlays.size() == 1; }));
    EXPECT_EQ(window->segmentsDock()->segmentCount(), 2);
}

TEST_F(FusionWindow, AStructureSetsRegionIsListedAndNamedInsideItsContourOnly)
{
    openCt();
    const VLData &ct = *vc->document()->opened().gridVolume();
    const double x = ct.origin()[0], y = ct.origin()[1], z = ct.origin()[2];
    auto contours = std::make_shared<VLContourSet>();
    VLContourRoi roi;
    // The dock finds the row by the first number, 1, and not by the 7.
    roi.segment = VLSegment{1, 7, "GTV", {255, 0, 0}, true};
    // A square of 3 × 3 mm on the first slice with one corner at the origin, given in millimetres
    // and not in voxels.
    roi.contours.push_back(VLContour{{{x, y, z}, {x + 3, y, z}, {x + 3, y + 3, z}, {x, y + 3, z}}});
    contours->rois.push_back(roi);
    auto overlay = std::make_shared<VLOverlay>();
    overlay->modality = "RTSTRUCT";
    overlay->name = "Plan";
    overlay->contours = contours;
    window->overlayCommands()->showOverlay(overlay);
    // No wait is needed: the CT is already loaded, so the overlay is in place when showOverlay
    // returns.
    ASSERT_EQ(drawn().overlays.size(), 1u);
    QTreeWidgetItem *row = window->segmentsDock()->segmentRow(0, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(VLSegmentsDock::NameColumn), "GTV");
    EXPECT_EQ(row->text(VLSegmentsDock::VolumeColumn), "—") << "contours have no voxels to count";

    const struct {
        const char *where;
        glm::dvec3 point;
        bool named;
    } cases[] = {{"inside, on its plane", {x + 1.5, y + 1.5, z}, true},
                 {"inside, within half a slice", {x + 1.5, y + 1.5, z + 1.0}, true},
                 {"inside, a slice away", {x + 1.5, y + 1.5, z + 2.5}, false},
                 {"beside it", {x + 4.0, y + 1.5, z}, false}};
    // With a reach of 1.25 mm either side of the contour's plane, 1.0 mm off is still named and
    // 2.5 mm off is not. The point at x + 4 lies outside the 3 mm square.
    for (const auto &c : cases)
        EXPECT_EQ(VLOverlayProbe::text(drawn(), c.point, 1.25).contains("GTV"), c.named) << c.where;
}

TEST_F(FusionWindow, FuseWithListsEveryOtherStackOfTheStudiesOpen)
{
    openCt();
    // Leaves out the stack given by UID and index, so three of the study's four are offered.
    const VLFuseWithDialog dialog(vc->document()->sources(), ctUID, 0, window.get());
    ASSERT_EQ(dialog.list()->count(), 3) << "the stack on view is not offered";
    QStringList lines;
    for (int i = 0; i < dialog.list()->count(); ++i)
        lines << dialog.list()->item(i)->text();
    // Modality, series number and slice count; the PET is number 2 because it was written second.
    EXPECT_TRUE(lines.contains("PT 2 · 3 slices")) << lines.join(" | ").toStdString();
    // Nothing has been clicked, so the dialog must start with an entry already chosen.
    ASSERT_TRUE(dialog.choice());
    EXPECT_FALSE(dialog.choice()->seriesUID.isEmpty());
    EXPECT_EQ(dialog.choice()->path, folder);
}

// Over a PET stack with SUV a segment's row also gives its SUVmax and
// SUVmean; over any other stack, its volume alone.
TEST(SegmentsDock, ASegmentOverPetGivesItsSuvMaxAndMean)
{
    // Makes a grid of 2 × 2 × 1 voxels of 1 × 1 × 2.5 mm, so it needs exactly four samples. The
    // PET and the label map both come from it and therefore match voxel for voxel.
    auto volumeOf = [](const std::vector<int16_t> &samples) {
        auto volume = std::make_shared<VLData>();
        volume->setWidth(2);
        volume->setHeight(2);
        volume->setDepth(1);
        volume->setCellspaceX(1.0);
        volume->setCellspaceY(1.0);
        volume->setCellspaceZ(2.5);
        volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
        volume->setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(int16_t)));
        return volume;
    };
    // The tumour covers the first two voxels; the 500s lie outside it and would pull the mean down
    // if they were counted.
    const std::shared_ptr<const VLData> pet = volumeOf({1000, 3000, 500, 500});
    auto overlay = std::make_shared<VLOverlay>();
    overlay->modality = "LABELS";
    overlay->name = "tumour.nii";
    overlay->labels.push_back(std::make_shared<VLLabelVolume>(
        volumeOf({1, 1, 0, 0}), std::vector<VLSegment>{VLSegment{1, 1, "Tumour", {200, 80, 60}, true}}));

    // With a factor of 0.001 the samples 1000 and 3000 become SUV 1 and 3, so the maximum is 3.00
    // and the mean 2.00. Without a factor the row gives the volume alone, 2 × 2.5 mm³ = 0.005 ml.
    const struct {
        std::optional<double> factor;
        const char *text;
    } cases[] = {{0.001, "0.005 ml · SUVmax 3.00 · SUVmean 2.00"}, {std::nullopt, "0.005 ml"}};
    for (const auto &c : cases) {
        // Declared before the dock, which holds a pointer to it, so that it is destroyed after the
        // dock.
        VLViewOverlayState state;
        VLSegmentsDock dock(&state);
        // Set before the overlay is added, so the uptake is at hand when the segment's row is
        // filled.
        dock.setUptakeSource([&] { return std::make_pair(pet, c.factor); });
        state.addOverlay(overlay);
        ASSERT_NE(dock.segmentRow(0, 1), nullptr);
        EXPECT_EQ(dock.segmentRow(0, 1)->text(VLSegmentsDock::VolumeColumn), c.text);
    }
}
