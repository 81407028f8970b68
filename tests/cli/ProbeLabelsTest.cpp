#include "VLProbeLabels.h"

#include <gtest/gtest.h>

namespace {

// A 4 × 4 × 4 label volume of 1 mm voxels at the origin, one voxel labelled.
std::shared_ptr<const VLLabelVolume> labelVolume(std::array<uint64_t, 3> voxel, uint16_t value,
                                                 std::vector<VLSegment> segments)
{
    std::vector<uint16_t> labels(64, 0);
    labels[(voxel[2] * 4 + voxel[1]) * 4 + voxel[0]] = value;
    auto volume = std::make_shared<VLData>();
    volume->setWidth(4);
    volume->setHeight(4);
    volume->setDepth(4);
    volume->setCellspaceX(1.0);
    volume->setCellspaceY(1.0);
    volume->setCellspaceZ(1.0);
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    volume->setData(VLBytes::copyOf(labels.data(), labels.size() * sizeof(uint16_t)));
    return std::make_shared<VLLabelVolume>(volume, std::move(segments));
}

VLContour square(double low, double high, double z, bool closed = true)
{
    return {{{low, low, z}, {high, low, z}, {high, high, z}, {low, high, z}}, closed};
}

VLContourRoi roi(uint32_t number, const std::string &name, std::vector<VLContour> contours)
{
    VLContourRoi made;
    made.segment.value = number;
    made.segment.number = number;
    made.segment.name = name;
    made.contours = std::move(contours);
    return made;
}

// The frame of a stack of 1 mm voxels: contours count within half a millimetre.
VLVolumeFrame stackFrame()
{
    VLVolumeFrame frame;
    frame.size = {8, 8, 8};
    return frame;
}

std::vector<std::string> names(const std::vector<VLProbeLabel> &labels)
{
    std::vector<std::string> result;
    for (const VLProbeLabel &label : labels)
        result.push_back(std::to_string(label.value) + " " + label.name);
    return result;
}

} // namespace

TEST(ProbeLabels, NameEverySegmentOfALabelMapAtThePoint)
{
    VLOverlay overlay;
    // Overlapping segments sit in two label volumes; both are named.
    overlay.labels = {labelVolume({1, 2, 3}, 2, {{2, 7, "liver", {}, false}}),
                      labelVolume({1, 2, 3}, 1, {{1, 9, "lesion", {}, false}}),
                      labelVolume({1, 2, 3}, 5, {})};
    EXPECT_EQ(names(VLProbeLabels::at(overlay, {1.2, 1.8, 3.0}, stackFrame())),
              (std::vector<std::string>{"7 liver", "9 lesion", "5 "}));
    EXPECT_TRUE(VLProbeLabels::at(overlay, {0, 0, 0}, stackFrame()).empty());
    EXPECT_TRUE(VLProbeLabels::at(overlay, {40, 0, 0}, stackFrame()).empty());
}

TEST(ProbeLabels, NameTheRegionsWhoseContoursOnTheNearestPlaneHoldThePoint)
{
    auto contours = std::make_shared<VLContourSet>();
    contours->rois = {roi(3, "PTV", {square(0, 4, 1), square(1, 2, 1), square(0, 4, 2)}),
                      roi(4, "marker", {square(0, 4, 1, false)})};
    VLOverlay overlay;
    overlay.contours = contours;

    struct Case {
        std::array<double, 3> point;
        bool inside;
    };
    const Case cases[] = {
        {{0.5, 0.5, 1.0}, true},
        {{0.5, 0.5, 1.4}, true},  // within half a slice of the plane
        {{0.5, 0.5, 2.3}, true},  // nearer the next contour's plane
        {{0.5, 0.5, 2.6}, false}, // past every plane
        {{1.5, 1.5, 1.0}, false}, // in the hole the inner contour cuts
        {{1.5, 1.5, 2.0}, true},  // no hole on this plane
        {{5.0, 0.5, 1.0}, false},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> found = names(VLProbeLabels::at(overlay, c.point, stackFrame()));
        EXPECT_EQ(found, c.inside ? std::vector<std::string>{"3 PTV"} : std::vector<std::string>{})
            << c.point[0] << "," << c.point[1] << "," << c.point[2];
    }
}
