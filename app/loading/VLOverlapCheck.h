#pragma once

// Whether something to be drawn over the stack on view (a fused stack, a
// label map, a segmentation, a structure set) lies where that stack lies in
// patient space. A reader who picks the wrong file sees nothing drawn at all;
// refusing it, with both extents named, tells why. GPU-free, so the window
// and the command line can share it.

#include "VLData.h"
#include "VLOverlay.h"

#include <glm/vec3.hpp>

#include <optional>
#include <string>

// An axis-aligned box in patient space (LPS, mm).
struct VLExtent {
    glm::dvec3 min{0.0};
    glm::dvec3 max{0.0};
    bool empty = true;

    void add(const glm::dvec3 &point);
    // Boxes that touch count as overlapping: a contour on the stack's first
    // or last plane still belongs to it.
    bool overlaps(const VLExtent &other) const;
    // "x -10.0 to 20.0, y …, z … mm"
    std::string text() const;
};

class VLOverlapCheck {
public:
    // The volume's voxels, each as the box it covers (half a voxel beyond the
    // first and last centres); empty for a volume that cannot be placed.
    static VLExtent extentOf(const VLData &volume);
    // Every label volume and every contour point of the overlay.
    static VLExtent extentOf(const VLOverlay &overlay);
    // Nothing when other overlaps base; else the reason to refuse it, which
    // says "does not overlap" and names both extents. what names the other
    // thing ("PET.nii", "the fused stack"). An extent that cannot be known
    // (no geometry) is not refused: there is nothing to compare.
    static std::optional<std::string> refusal(const std::string &what, const VLExtent &other, const VLExtent &base);
};
