#pragma once

// The volume a segmentation's frames fill: one orientation and pixel spacing
// shared by every frame, the frames' positions along the normal making the
// slices. The slice spacing is Spacing Between Slices where every frame lies
// on it, else the smallest gap between two frames; frames left out of a
// segment (empty ones often are) leave empty slices. Frames that lie in other
// orientations, off the grid or sideways of one another are refused with the
// reason, as is a grid larger than a label volume may be.

#include "VLResult.h"
#include "VLSegFrames.h"

#include <array>
#include <cstdint>
#include <vector>

struct VLSegGridPlacement {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t depth = 0;
    std::array<double, 3> spacing{}; // x, y, z
    std::array<double, 3> origin{};
    std::array<double, 9> direction{};
    // The slice of each frame, in frame order.
    std::vector<uint32_t> slices;
};

class VLSegGrid {
public:
    // The most bytes of one label volume, whatever the frames' places ask for.
    static constexpr uint64_t maxVolumeBytes = uint64_t{4} << 30;

    // Every frame must have a position, an orientation and a pixel spacing.
    static VLResult<VLSegGridPlacement> place(const std::vector<VLSegFrame> &frames, uint32_t columns, uint32_t rows);
};
