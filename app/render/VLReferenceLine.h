#pragma once

// Where another viewport's plane cuts the slice a viewport shows: the line a
// reader sees to know where the active slice lies in a perpendicular view.
// Lines are in the viewport's image coordinates, in pixels: (0, 0) is the top
// left corner of the first pixel, so pixel (column, row) covers
// [column, column + 1) × [row, row + 1), and a line is clipped to the image
// rectangle [0, columns] × [0, rows]. Planes of another frame of reference,
// and planes parallel to the slice (within the linking tolerance), give none.

#include "VLViewport.h"

#include <glm/vec2.hpp>

#include <optional>
#include <vector>

struct VLReferenceSegment {
    glm::dvec2 from{0.0};
    glm::dvec2 to{0.0};
};

class VLReferenceLine {
public:
    // The line where plane cuts the slice target shows; nothing when it misses the image.
    static std::optional<VLReferenceSegment> cut(const VLViewport &target, const VLViewportPlane &plane);
    // The active viewport's plane in target; nothing for the same viewport's
    // stack, another frame of reference or a parallel plane.
    static std::optional<VLReferenceSegment> of(const VLViewport &target, const VLViewport &active);
    // The active stack's first and last slices in target, those that cut it.
    static std::vector<VLReferenceSegment> firstAndLast(const VLViewport &target, const VLViewport &active);

private:
    static bool drawable(const VLViewport &target, const VLViewport &active);
};
