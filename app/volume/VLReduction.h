#pragma once

// How far a volume must be shrunk for a GPU to hold it as one 3D texture:
// a whole factor per axis, the smallest that brings every side within the
// GPU's largest texture side and the samples within a memory budget. The
// multi-planar panes and 3D draw from the reduced copy (VLVolumeReduce); the
// single 2D view keeps every sample.

#include <array>
#include <cstdint>
#include <string>

struct VLReduction {
    std::array<uint64_t, 3> factor{1, 1, 1}; // along x, y, z

    // The smallest factors that fit: first each side within maxSide, then,
    // while the samples (two bytes each) exceed budgetBytes, the axis with
    // the most samples left is joined further. budgetBytes 0 sets no budget.
    static VLReduction toFit(const std::array<uint64_t, 3> &size, uint64_t maxSide, uint64_t budgetBytes);

    bool needed() const { return factor[0] > 1 || factor[1] > 1 || factor[2] > 1; }
    // Samples along each axis after joining: the side over the factor,
    // rounded up (nothing at the far edge is dropped).
    std::array<uint64_t, 3> reducedSize(const std::array<uint64_t, 3> &size) const;
    // For the status bar, e.g. "3D and MPR at 1/2 along z: 2600 slices
    // exceed this GPU's 2048"; empty when nothing is reduced.
    std::string describe(const std::array<uint64_t, 3> &size, uint64_t maxSide, uint64_t budgetBytes) const;
};
