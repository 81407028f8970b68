// Segmentations and structure sets in a scanned folder: listed beside the
// image stacks, never grouped as one, and the stacks themselves unchanged.

#include "OverlayFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLOverlayScan.h"
#include "VLSeriesScan.h"

#include <gtest/gtest.h>

namespace {

// Series of the CT slices and also the one the segmentation refers to, which is how the test can
// check that link.
const std::string ctUID = "1.2.826.0.1.3680043.2.1125.1.1";

// Fills the folder with three CT slices, a segmentation that names their series and a structure
// set that names none, all in one study.
void writeStudy(const std::filesystem::path &folder)
{
    for (const StudySlice &slice : axialSeries("CT", ctUID, 3, 2.0))
        slice.save(folder);
    SegFixture seg;
    seg.studyUID = StudySlice::study;
    seg.referencedSeriesUID = ctUID;
    // Three segments are declared but only the first has a frame, so the expected count of 3 must
    // come from the declarations.
    seg.segments = {{1, "Liver", std::nullopt}, {2, "Spleen", std::nullopt}, {3, "Kidney", std::nullopt}};
    seg.frames = {{1, std::array<double, 3>{0, 0, 0}, {}, {}}};
    seg.save(folder / "seg.dcm");
    RtStructFixture rt;
    rt.studyUID = StudySlice::study;
    // Left empty to check that a missing reference is reported as an empty string and the object
    // is still listed.
    rt.referencedSeriesUID.clear();
    // The second region has no contours and still counts towards the two expected.
    rt.rois = {{1, "Body", std::nullopt, {{"CLOSED_PLANAR", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, std::nullopt}}},
               {2, "Cord", std::nullopt, {}}};
    rt.save(folder / "rt.dcm");
}

} // namespace

TEST(OverlayScan, ListsSegmentationsAndStructureSetsBesideTheStacks)
{
    TempDir dir;
    writeStudy(dir.path());
    const VLScanCatalogue catalogue = VLSeriesScan::catalogue(dir.path());
    ASSERT_EQ(catalogue.stacks.size(), 1u);
    EXPECT_EQ(catalogue.stacks[0].seriesUID, ctUID);
    EXPECT_EQ(catalogue.stacks[0].slices.size(), 3u);
    // Has to stop the test on a wrong count, because both entries are indexed below.
    ASSERT_EQ(catalogue.overlays.size(), 2u);
    const VLOverlayObject &rt = catalogue.overlays[0]; // rt.dcm sorts before seg.dcm
    EXPECT_EQ(rt.modality, "RTSTRUCT");
    EXPECT_EQ(rt.path, dir / "rt.dcm");
    EXPECT_EQ(rt.studyUID, StudySlice::study);
    EXPECT_EQ(rt.referencedSeriesUID, "");
    // The study left this field at the fixture's default, so a freshly built fixture supplies the
    // expected value; the series UID of the segmentation is checked the same way.
    EXPECT_EQ(rt.frameOfReferenceUID, RtStructFixture().frameOfReferenceUID);
    EXPECT_EQ(rt.segments, 2u);
    EXPECT_EQ(rt.description, "Plan");
    const VLOverlayObject &seg = catalogue.overlays[1];
    EXPECT_EQ(seg.modality, "SEG");
    EXPECT_EQ(seg.seriesUID, SegFixture().seriesUID);
    EXPECT_EQ(seg.referencedSeriesUID, ctUID);
    EXPECT_EQ(seg.segments, 3u);
    EXPECT_EQ(seg.description, "Organs");
    EXPECT_EQ(seg.patientName, "Test^Overlay");

    // The plain scan gives the same stacks and no segmentation among them.
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    ASSERT_EQ(stacks.size(), 1u);
    // Compares the slice records themselves, so listing overlays may not alter what the stack
    // holds.
    EXPECT_EQ(stacks[0].slices, catalogue.stacks[0].slices);
}

// Reading a path that does not exist gives an empty optional rather than an error, and a folder of
// plain images gives an empty overlay list.
TEST(OverlayScan, PassesOverFilesThatAreNeitherKind)
{
    TempDir dir;
    for (const StudySlice &slice : axialSeries("CT", ctUID, 2, 2.0))
        slice.save(dir.path());
    EXPECT_FALSE(VLOverlayScan::read(dir / "CT1").has_value());
    EXPECT_FALSE(VLOverlayScan::read(dir / "missing.dcm").has_value());
    EXPECT_TRUE(VLSeriesScan::catalogue(dir.path()).overlays.empty());
}
