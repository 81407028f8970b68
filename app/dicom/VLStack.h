#pragma once

// One stack of a series: slices of the same size, samples per pixel,
// orientation and image type, which join into one or more volumes of the
// same positions. Grouping fills the identity, the slices and the volumes
// (VLVolumeSplit); spatial ordering sorts each volume's slices and fills the
// geometry.

#include "VLGridPlan.h"
#include "VLHeaderRecord.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct VLStack {
    enum class Order { Position, Instance };

    std::string studyUID;
    std::string seriesUID;
    size_t index = 0; // 0, 1, … within its series
    // Every slice of every volume, volume-major: volume 0's slices in spatial
    // order, then volume 1's in the same order, and so on.
    std::vector<VLHeaderRecord> slices;

    // What the volumes are: one per value of the dimension that tells the
    // images at a position apart. volumeValues holds one number per volume:
    // ms for Phase and Echo, seconds from the first volume for Time, b-values
    // for Diffusion, acquisition numbers for Acquisition; none for None and
    // Order. gradients holds one direction per volume for Diffusion (LPS;
    // zero where a volume has none).
    enum class VolumeAxis { None, Time, Phase, Echo, Diffusion, Acquisition, Order };
    size_t volumeCount = 1;
    VolumeAxis volumeAxis = VolumeAxis::None;
    std::vector<double> volumeValues;
    std::vector<std::array<double, 3>> gradients;
    std::optional<std::string> imageType; // the Image Type (or Frame Type) values joined with '\\'
    // The slices were cut from mosaic images (see VLMosaic).
    bool mosaic = false;

    // Filled by VLStackOrder from volume 0's slices: voxel spacing x, y, z in mm, the position of voxel
    // (0,0,0) and the row cosine, column cosine and normal (LPS).
    Order order = Order::Instance;
    std::array<double, 3> spacing{1.0, 1.0, 1.0};
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    std::array<double, 9> direction{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    bool spacingVaries = false;
    bool tilted = false;
    // A sentence for the status bar when the stack needs the reader's attention.
    std::string notice;
    // When the slices are tilted or unevenly spaced: the regular grid that
    // the multi-planar panes, 3D and the exports use instead of them.
    std::optional<VLGridPlan> grid;

    const VLHeaderRecord &first() const { return slices.front(); }

    // Slices per volume: the number of positions.
    size_t depth() const { return volumeCount > 0 ? slices.size() / volumeCount : slices.size(); }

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
