/*
 * Answers geometric questions about a stack from its frame: a slice's centre and plane, and the
 * slice nearest a patient-space point. normal() underlies both the planes and the nearest-slice
 * search.
 */
#include "VLViewport.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

bool VLViewport::canScroll() const
{
    return !empty() && spatial && frame.valid() && sliceCount() > 1;
}

glm::dvec3 VLViewport::sliceCentre(size_t i) const
{
    const glm::dvec3 index((double(frame.size.x) - 1.0) / 2.0, (double(frame.size.y) - 1.0) / 2.0, double(i));
    return frame.patientFromIndex(glm::max(index, glm::dvec3(0.0)));
}

glm::dvec3 VLViewport::normal() const
{
    const glm::dvec3 cross = glm::cross(frame.axes[0], frame.axes[1]);
    const double length = glm::length(cross);
    // Degenerate axes have no cross product to normalise, so the z axis stands in and the result
    // stays a unit vector.
    return length > 0.0 && std::isfinite(length) ? cross / length : glm::dvec3(0.0, 0.0, 1.0);
}

VLViewportPlane VLViewport::slicePlane(size_t i) const
{
    return {sliceCentre(i), normal()};
}

VLViewport::Nearest VLViewport::nearestSlice(const glm::dvec3 &point) const
{
    const size_t count = sliceCount();
    if (count == 0 || !frame.valid())
        return {0, true};
    // The distance along the normal in slices: a tilted stack steps less
    // along its normal than along its slice direction, and shifts in plane.
    const glm::dvec3 n = normal();
    const double step = frame.spacing.z * glm::dot(frame.axes[2], n);
    // Slices that do not advance along the normal give nothing to divide by, so the current slice
    // is kept.
    if (step == 0.0)
        return {slice, true};
    const double along = glm::dot(point - frame.origin, n) / step;
    const double last = double(count - 1);
    // With ten slices, 9.4 is slice 9 and inside; 9.6 is still slice 9, but outside.
    const bool outside = along < -0.5 || along > last + 0.5;
    return {size_t(std::clamp(std::round(along), 0.0, last)), outside};
}
