// What is drawn over a stack is refused when it lies elsewhere in patient
// space, with both extents named; a label map's segments are measured in
// millilitres.

#include "VLOverlapCheck.h"
#include "VLSegmentVolumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An axial volume of size voxels of spacing mm from origin, holding samples
// (zeros when none are given).
std::shared_ptr<VLData> placedVolume(std::array<uint64_t, 3> size, std::array<double, 3> spacing,
                                     std::array<double, 3> origin, const std::vector<uint16_t> &samples = {})
{
    // Callers give sizes, spacings and origins in x, y, z order. The direction set below is the
    // identity, so the voxel axes run along the patient axes, and an extent can be worked out from
    // origin and spacing alone.
    auto volume = std::make_shared<VLData>();
    volume->setWidth(size[0]);
    volume->setHeight(size[1]);
    volume->setDepth(size[2]);
    volume->setCellspaceX(spacing[0]);
    volume->setCellspaceY(spacing[1]);
    volume->setCellspaceZ(spacing[2]);
    volume->setOrigin(origin);
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    const size_t bytes = size[0] * size[1] * size[2] * sizeof(uint16_t);
    auto buffer = VLBytes::allocate(bytes);
    // The buffer is cleared first, so a samples list shorter than the volume leaves the remaining
    // voxels at 0. The copy below is capped at the buffer's size, so a longer list is cut off
    // instead of running past the end.
    std::memset(buffer->mutableData(), 0, bytes);
    if (!samples.empty())
        std::memcpy(buffer->mutableData(), samples.data(), std::min(bytes, samples.size() * sizeof(uint16_t)));
    volume->setData(buffer);
    return volume;
}

// Gives an overlay that holds one closed-off set of points as a single contour of segment 1, and
// no label volumes, so its extent can come from the contour alone.
VLOverlay contourOverlay(std::vector<std::array<double, 3>> points)
{
    auto contours = std::make_shared<VLContourSet>();
    VLContourRoi roi;
    roi.segment.value = 1;
    roi.contours.push_back(VLContour{std::move(points)});
    contours->rois.push_back(roi);
    VLOverlay overlay;
    overlay.contours = contours;
    return overlay;
}

} // namespace

TEST(OverlapCheck, AVolumesExtentCoversHalfAVoxelBeyondItsCentres)
{
    // In x the centres are 10, 10.5, 11 and 11.5; half a voxel of 0.25 on either side gives 9.75
    // to 11.75. In z they are 30, 32 and 34, and half a voxel of 1 gives 29 to 35.
    const VLExtent extent = VLOverlapCheck::extentOf(*placedVolume({4, 2, 3}, {0.5, 1.0, 2.0}, {10, 20, 30}));
    ASSERT_FALSE(extent.empty);
    EXPECT_DOUBLE_EQ(extent.min.x, 9.75);
    EXPECT_DOUBLE_EQ(extent.max.x, 11.75);
    EXPECT_DOUBLE_EQ(extent.min.y, 19.5);
    EXPECT_DOUBLE_EQ(extent.max.y, 21.5);
    EXPECT_DOUBLE_EQ(extent.min.z, 29.0);
    EXPECT_DOUBLE_EQ(extent.max.z, 35.0);
    EXPECT_EQ(extent.text(), "x 9.8 to 11.8, y 19.5 to 21.5, z 29.0 to 35.0 mm");
}

TEST(OverlapCheck, RefusesWhatLiesElsewhereNamingBothExtents)
{
    // The base: 10 × 10 × 10 voxels of 1 mm centred from 0 to 9.
    const VLExtent base = VLOverlapCheck::extentOf(*placedVolume({10, 10, 10}, {1, 1, 1}, {0, 0, 0}));
    // With half a voxel added, the base spans -0.5 to 9.5 on each axis. "partly over" begins at 7
    // and is accepted, while "beside in x" begins at 19.5 and is refused. The contour at z -0.5
    // lies exactly on the base's lower face, so touching counts as overlap. An overlay with
    // nothing placed has no extent to disagree with, so it passes.
    const struct {
        const char *name;
        VLOverlay overlay;
        bool refused;
    } cases[] = {
        {"inside", VLOverlay{{}, "LABELS", "", "", "", {std::make_shared<VLLabelVolume>(placedVolume({2, 2, 2}, {1, 1, 1}, {3, 3, 3}), std::vector<VLSegment>{})}, nullptr}, false},
        {"partly over", VLOverlay{{}, "LABELS", "", "", "", {std::make_shared<VLLabelVolume>(placedVolume({4, 4, 4}, {2, 2, 2}, {8, 8, 8}), std::vector<VLSegment>{})}, nullptr}, false},
        {"far along z", VLOverlay{{}, "LABELS", "", "", "", {std::make_shared<VLLabelVolume>(placedVolume({4, 4, 4}, {1, 1, 1}, {0, 0, 400}), std::vector<VLSegment>{})}, nullptr}, true},
        {"beside in x", VLOverlay{{}, "LABELS", "", "", "", {std::make_shared<VLLabelVolume>(placedVolume({4, 4, 4}, {1, 1, 1}, {20, 0, 0}), std::vector<VLSegment>{})}, nullptr}, true},
        {"contour on the first plane", contourOverlay({{1, 1, -0.5}, {5, 1, -0.5}, {5, 5, -0.5}}), false},
        {"contour above", contourOverlay({{1, 1, 50}, {5, 1, 50}, {5, 5, 50}}), true},
        {"nothing placed", VLOverlay{}, false},
    };
    for (const auto &c : cases) {
        const std::optional<std::string> refusal =
            VLOverlapCheck::refusal("labels.nii", VLOverlapCheck::extentOf(c.overlay), base);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.name;
        // An accepted overlay has no message to search. The check above does not end the test when
        // it fails, so this also keeps an empty optional from being dereferenced.
        if (!refusal)
            continue;
        EXPECT_NE(refusal->find("labels.nii does not overlap"), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(base.text()), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(VLOverlapCheck::extentOf(c.overlay).text()), std::string::npos) << *refusal;
    }
}

TEST(SegmentVolumes, CountEachLabelsVoxelsInMillilitres)
{
    // 2 mm voxels: 8 mm³ each. Label 1 on five voxels, 65535 on two.
    const std::vector<uint16_t> samples{0, 1, 1, 1, 1, 1, 65535, 65535};
    // Five voxels of 8 mm³ are 40 mm³, or 0.04 ml, and two are 16 mm³, or 0.016 ml. The single
    // voxel of value 0 gets no entry, which is why the map has two. 65535 must come back as
    // itself, so labels have to be read as unsigned.
    const VLLabelVolume labels(placedVolume({2, 2, 2}, {2, 2, 2}, {0, 0, 0}, samples), {});
    const std::map<uint32_t, double> ml = VLSegmentVolumes::millilitres(labels);
    ASSERT_EQ(ml.size(), 2u);
    EXPECT_DOUBLE_EQ(ml.at(1), 0.04);
    EXPECT_DOUBLE_EQ(ml.at(65535), 0.016);
}

TEST(SegmentVolumes, AShortBufferIsCountedAsFarAsItGoes)
{
    auto volume = placedVolume({2, 2, 2}, {10, 10, 10}, {0, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3});
    // The volume still claims eight voxels, but its data now ends after three samples, so the
    // count must stop at the buffer's end and not at width times height times depth. At 1000 mm³,
    // or 1 ml, a voxel, the three that remain give 3 ml.
    volume->setData(VLBytes::viewOf(volume->data(), 0, 3 * sizeof(uint16_t)));
    const std::map<uint32_t, double> ml = VLSegmentVolumes::millilitres(VLLabelVolume(volume, {}));
    EXPECT_DOUBLE_EQ(ml.at(3), 3.0);
}
