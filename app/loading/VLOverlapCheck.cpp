/*
 * Compares two things in patient space by their axis-aligned bounding boxes. The extentOf
 * overloads grow a VLExtent point by point, from a volume's corners or from an overlay's labels
 * and contours, and refusal turns two such boxes into a message when they lie apart. An empty
 * extent stands for an unknown place, and refusal lets it pass.
 */
#include "VLOverlapCheck.h"

#include "VLVolumeFrame.h"

#include <glm/common.hpp>

#include <cstdio>

void VLExtent::add(const glm::dvec3 &point)
{
    // The first point replaces the initial zeros, so the origin is not drawn into the box. empty
    // may change only after both lines have read it.
    min = empty ? point : glm::min(min, point);
    max = empty ? point : glm::max(max, point);
    empty = false;
}

bool VLExtent::overlaps(const VLExtent &other) const
{
    if (empty || other.empty)
        return false;
    for (int axis = 0; axis < 3; ++axis)
        if (min[axis] > other.max[axis] || other.min[axis] > max[axis])
            return false;
    return true;
}

std::string VLExtent::text() const
{
    if (empty)
        return "no extent";
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "x %.1f to %.1f, y %.1f to %.1f, z %.1f to %.1f mm", min.x, max.x, min.y,
                  max.y, min.z, max.z);
    return buffer;
}

VLExtent VLOverlapCheck::extentOf(const VLData &volume)
{
    VLExtent extent;
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(volume);
    if (!frame.valid())
        return extent;
    // Whole indices are voxel centres, so 4 voxels span -0.5 to 3.5. All eight corners are placed,
    // because a tilted volume can have its extremes at any of them.
    const glm::dvec3 last = glm::dvec3(frame.size) - 0.5;
    for (int corner = 0; corner < 8; ++corner)
        extent.add(frame.patientFromIndex(glm::dvec3((corner & 1) ? last.x : -0.5, (corner & 2) ? last.y : -0.5,
                                                     (corner & 4) ? last.z : -0.5)));
    return extent;
}

VLExtent VLOverlapCheck::extentOf(const VLOverlay &overlay)
{
    VLExtent extent;
    for (const std::shared_ptr<const VLLabelVolume> &labels : overlay.labels) {
        if (!labels || !labels->labels())
            continue;
        const VLExtent part = extentOf(*labels->labels());
        // An empty part still holds zeros, which would stretch the box to the origin.
        if (!part.empty) {
            extent.add(part.min);
            extent.add(part.max);
        }
    }
    if (overlay.contours)
        for (const VLContourRoi &roi : overlay.contours->rois)
            for (const VLContour &contour : roi.contours)
                for (const std::array<double, 3> &point : contour.points)
                    extent.add(glm::dvec3(point[0], point[1], point[2]));
    return extent;
}

std::optional<std::string> VLOverlapCheck::refusal(const std::string &what, const VLExtent &other, const VLExtent &base)
{
    if (other.empty || base.empty || other.overlaps(base))
        return std::nullopt;
    return what + " does not overlap the stack on view: it spans " + other.text() + ", the stack spans " +
           base.text();
}
