#pragma once

// Whether something drawn over a stack (a fused stack, a label map) shares
// any of the stack's space. A second volume that lies wholly elsewhere would
// draw nothing at all, which reads as "no uptake" or "no segment": it is
// refused instead, with both extents so that the reader sees how far apart
// they are.

#include "VLVolumeFrame.h"

#include <glm/vec3.hpp>

#include <string>

struct VLPatientExtent {
    glm::dvec3 low{0.0};  // LPS millimetres
    glm::dvec3 high{0.0};

    // "[x0, x1] x [y0, y1] x [z0, z1] mm", to one decimal.
    std::string text() const;
};

class VLOverlapCheck {
public:
    // The box around every voxel (centres ± half a voxel) of a volume, along
    // the patient axes.
    static VLPatientExtent extentOf(const VLVolumeFrame &frame);
    // Whether two extents share some space (touching faces do not count).
    static bool overlap(const VLPatientExtent &a, const VLPatientExtent &b);
    // Empty when they overlap; else "<what> does not overlap the stack shown:
    // <what's extent> against <the stack's extent>".
    static std::string refusal(const std::string &what, const VLPatientExtent &other, const VLPatientExtent &base);
};
