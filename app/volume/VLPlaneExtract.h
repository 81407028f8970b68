#pragma once

// One plane of a volume in its own voxel grid, without resampling: the index
// planes of the stored samples, not planes in patient space.
//
//   axial     x by y at z = index (rows follow y)
//   coronal   x by z at y = index (rows follow z, in volume order)
//   sagittal  y by z at x = index (rows follow z)
//
// A slab combines COUNT neighbouring planes centred on the index, one more
// below than above for an even COUNT: planes index − ⌊COUNT/2⌋ … index +
// ⌈COUNT/2⌉ − 1. Planes outside the volume are dropped, not repeated, so a
// mean divides by the planes actually used. The mean rounds to the nearest
// integer, halves away from zero.
//
// Grey volumes only (two-byte signed samples); a colour volume's four-byte
// pixels are the caller's to refuse.

#include "VLData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class VLPlaneAxis { axial, coronal, sagittal };
enum class VLPlaneSlab { thin, max, min, mean };

struct VLPlaneRequest {
    VLPlaneAxis axis = VLPlaneAxis::axial;
    int64_t index = 0;
    VLPlaneSlab slab = VLPlaneSlab::thin;
    int64_t count = 1; // planes in the slab; 1 for a thin plane
};

// The plane's size and spacing: columns by rows, millimetres between column
// and between row centres.
struct VLPlaneShape {
    uint64_t width = 0;
    uint64_t height = 0;
    double columnSpacing = 0;
    double rowSpacing = 0;
};

class VLPlaneExtract {
public:
    static std::optional<VLPlaneAxis> axisNamed(std::string_view name);
    static const char *nameOf(VLPlaneAxis axis);
    // "max", "min", "mean" with ":COUNT"; nothing for anything else or a
    // count below 1.
    static std::optional<VLPlaneRequest> slabNamed(std::string_view text);

    static VLPlaneShape shapeOf(const VLData &volume, VLPlaneAxis axis);
    // Planes along the axis the request walks (depth, height or width).
    static uint64_t planesAlong(const VLData &volume, VLPlaneAxis axis);

    // Whether the index names one of the planes along the axis.
    static bool indexFits(const VLData &volume, const VLPlaneRequest &request);
    // Why the request cannot be answered: an index outside the axis, a count
    // below 1, or a buffer that does not hold the whole volume. Empty when it can.
    static std::string problem(const VLData &volume, const VLPlaneRequest &request);

    // Writes shapeOf(...).width × height samples to out; false (out
    // untouched) when problem() is not empty.
    static bool extractInto(const VLData &volume, const VLPlaneRequest &request, int16_t *out);
    // The same into a new buffer; empty when problem() is not empty.
    static std::vector<int16_t> extract(const VLData &volume, const VLPlaneRequest &request);

private:
    struct Range {
        uint64_t first = 0;
        uint64_t count = 0;
    };
    static Range planesUsed(const VLData &volume, const VLPlaneRequest &request);
};
