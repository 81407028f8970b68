/*
 * Reduces each volume to a box along the patient axes and compares the boxes, not the voxels. An
 * oblique volume's box reaches past its voxels, so two volumes can pass here without sharing a
 * voxel.
 */
#include "VLOverlapCheck.h"

#include <glm/common.hpp>

#include <cstdio>
#include <limits>

std::string VLPatientExtent::text() const
{
    char buffer[192];
    std::snprintf(buffer, sizeof buffer, "[%.1f, %.1f] x [%.1f, %.1f] x [%.1f, %.1f] mm", low.x, high.x, low.y,
                  high.y, low.z, high.z);
    return buffer;
}

VLPatientExtent VLOverlapCheck::extentOf(const VLVolumeFrame &frame)
{
    // Starts inside out, so the first corner sets both ends.
    VLPatientExtent extent{glm::dvec3(std::numeric_limits<double>::max()),
                           glm::dvec3(std::numeric_limits<double>::lowest())};
    for (int corner = 0; corner < 8; ++corner) {
        glm::dvec3 index;
        // Bit n of corner picks the side on axis n: corner 5 (binary 101) takes the far face in x
        // and z. With 10 voxels the faces lie at -0.5 and 9.5.
        for (int axis = 0; axis < 3; ++axis)
            index[axis] = (corner >> axis & 1) ? double(frame.size[axis]) - 0.5 : -0.5;
        const glm::dvec3 point = frame.patientFromIndex(index);
        extent.low = glm::min(extent.low, point);
        extent.high = glm::max(extent.high, point);
    }
    return extent;
}

bool VLOverlapCheck::overlap(const VLPatientExtent &a, const VLPatientExtent &b)
{
    // A gap on one axis is enough to separate the boxes.
    for (int axis = 0; axis < 3; ++axis)
        if (!(a.low[axis] < b.high[axis] && b.low[axis] < a.high[axis]))
            return false;
    return true;
}

std::string VLOverlapCheck::refusal(const std::string &what, const VLPatientExtent &other, const VLPatientExtent &base)
{
    if (overlap(other, base))
        return {};
    return what + " does not overlap the stack shown: " + other.text() + " against " + base.text();
}
