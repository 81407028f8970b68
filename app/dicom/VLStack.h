#pragma once

// One stack of a series: slices of the same size, samples per pixel and
// orientation, which join into one volume. Grouping fills the identity and the
// slices; spatial ordering sorts the slices and fills the geometry.

#include "VLHeaderRecord.h"

#include <array>
#include <set>
#include <string>
#include <vector>

struct VLStack {
    enum class Order { Position, Instance };

    std::string studyUID;
    std::string seriesUID;
    size_t index = 0; // 0, 1, … within its series
    std::vector<VLHeaderRecord> slices;

    // Filled by VLStackOrder: voxel spacing x, y, z in mm, the position of voxel
    // (0,0,0) and the row cosine, column cosine and normal (LPS).
    Order order = Order::Instance;
    std::array<double, 3> spacing{1.0, 1.0, 1.0};
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    std::array<double, 9> direction{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    bool spacingVaries = false;
    bool tilted = false;
    // A sentence for the status bar when the stack needs the reader's attention.
    std::string notice;
    // The slices were cut from mosaic images (see VLMosaic).
    bool mosaic = false;

    const VLHeaderRecord &first() const { return slices.front(); }

    // Files, not slices: the frames of a multi-frame object, and the tiles of
    // a mosaic, share one file.
    size_t fileCount() const
    {
        size_t single = 0;
        std::set<std::filesystem::path> multiFrame;
        for (const VLHeaderRecord &slice : slices) {
            if (slice.numberOfFrames > 1 || slice.mosaicTiles > 0)
                multiFrame.insert(slice.path);
            else
                ++single;
        }
        return single + multiFrame.size();
    }
};
