#pragma once

// A window worked out from what a slice holds: level and width spanning its
// samples from the 1st to the 99th percentile, so that a few very bright or
// very dark voxels (metal, air around the patient) do not flatten the rest.
// The samples are the 2D view's signed 16-bit values; a histogram over that
// range finds both percentiles in one pass.

#include "VLData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class VLAutoWindow {
public:
    struct Window {
        int64_t level = 0;
        int64_t width = 1; // at least 1

        bool operator==(const Window &) const = default;
    };

    // The window of one slice of a grey volume; nothing when the slice is
    // not in the volume's buffer.
    static std::optional<Window> forSlice(const VLData &volume, uint64_t z);
    // The window of the samples; nothing for none.
    static std::optional<Window> forSamples(const int16_t *samples, size_t count);

private:
    // The smallest value with at least rank samples at or below it.
    static int64_t valueAtRank(const std::vector<size_t> &histogram, size_t rank);
};
