#pragma once

// What the overlays given to --probe mark at a point: for a label map or a
// segmentation, the segment of the voxel nearest the point, in each of its
// label volumes (overlapping segments sit in several, and each is named);
// for a structure set, each region of interest whose contours on the plane
// nearest the point contain it. A contour's plane counts when the point lies
// within half a slice of the stack (along the contour's normal) of it; the
// contours of one region on that plane are taken even-odd, so a contour
// inside another cuts a hole.

#include "VLOverlay.h"
#include "VLVolumeFrame.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct VLProbeLabel {
    uint32_t value = 0; // the segment's number (Segment Number, ROI Number, the label value)
    std::string name;
};

class VLProbeLabels {
public:
    // stack: the frame of the stack probed, whose slice spacing bounds how far
    // a contour's plane may lie from the point.
    static std::vector<VLProbeLabel> at(const VLOverlay &overlay, const std::array<double, 3> &lps,
                                        const VLVolumeFrame &stack);

private:
    static std::vector<VLProbeLabel> inLabels(const VLOverlay &overlay, const std::array<double, 3> &lps);
    static bool inRoi(const VLContourRoi &roi, const glm::dvec3 &point, const VLVolumeFrame &stack);
};
