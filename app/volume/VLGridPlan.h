#pragma once

// Whether the acquired slices of one volume can be shown as they are, or need
// a regular grid for everything that treats them as a block of voxels (the
// multi-planar panes, 3D and the exports), and which grid.
//
// They need one when their positions do not run along their normal (a gantry
// or detector tilt shifts each slice sideways), or when the gaps between them
// along the normal vary by more than gapTolerance of the median. The grid
// keeps the in-plane axes and spacing; its planes follow the true normal at
// the smallest gap, but no finer than the finest pixel spacing; it is wide and
// high enough to hold every acquired slice's footprint, and deep enough to
// reach the last slice.
//
// A gap more than largeGap times the median is a missing block of slices, not
// a slow stretch of the scan: the grid keeps it empty rather than inventing
// what lies there, and the status text says so.
//
// The acquired slices stay the truth; the plan only says where a grid lies
// and where each acquired slice lies within it (VLGridResample fills it).

#include "VLResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The acquired slices of one volume in spatial order: each slice's Image
// Position (LPS, mm), the row and column cosines, the millimetres between
// columns (x) and between rows (y), and the pixels per row and column.
struct VLGridInput {
    std::vector<std::array<double, 3>> positions;
    std::array<double, 3> row{};
    std::array<double, 3> column{};
    double columnSpacing = 0;
    double rowSpacing = 0;
    uint64_t width = 0;
    uint64_t height = 0;
};

// A regular grid in patient space, laid out as a VLData describes itself:
// the position of voxel (0,0,0), the row, column and normal cosines, and the
// millimetres between voxels along each.
struct VLGrid {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t depth = 0;
    std::array<double, 3> spacing{};
    std::array<double, 3> origin{};
    std::array<double, 9> direction{};

    uint64_t voxels() const { return width * height * depth; }
};

// Where acquired slice k's pixel (0,0) lies in the grid, in voxels: grid
// point (i, j, plane) meets the slice's pixel (i − column, j − row) where
// plane equals this plane. openAfter says the gap to the next slice is too
// large to interpolate across.
struct VLGridSlice {
    double column = 0;
    double row = 0;
    double plane = 0;
    bool openAfter = false;
};

// A gap left empty: between acquired slices after and after + 1 (0-based), mm.
struct VLGridGap {
    size_t after = 0;
    double size = 0;
};

class VLGridPlan {
public:
    static constexpr double gapTolerance = 0.01;
    // Sideways drift per millimetre along the normal below which the slices
    // count as stacked straight (about 0.06°: a rounding in the positions).
    static constexpr double tiltTolerance = 1e-3;
    static constexpr double largeGap = 10.0;
    // Two gibibytes of samples: more than any scan needs, less than an absurd
    // geometry would ask for.
    static constexpr uint64_t defaultVoxelCap = uint64_t(1) << 30;

    // A failure carries the reason: cosines or spacings that are not usable,
    // slices not in order along their normal, or a grid beyond voxelCap.
    static VLResult<VLGridPlan> make(const VLGridInput &input, uint64_t voxelCap = defaultVoxelCap);

    bool needed() const { return tilted_ || uneven_; }
    bool tilted() const { return tilted_; }
    bool uneven() const { return uneven_; }
    // The angle between the line of the positions and the normal; 0 unless tilted().
    double tiltDegrees() const { return tilted_ ? tiltDegrees_ : 0.0; }
    // The gaps along the normal, mm.
    double smallestGap() const { return smallestGap_; }
    double largestGap() const { return largestGap_; }
    double medianGap() const { return medianGap_; }

    // Meaningful when needed(); all zero otherwise.
    const VLGrid &grid() const { return grid_; }
    // One per acquired slice, in order; empty unless needed().
    const std::vector<VLGridSlice> &slices() const { return slices_; }
    const std::vector<VLGridGap> &openGaps() const { return openGaps_; }
    uint64_t acquiredWidth() const { return acquiredWidth_; }
    uint64_t acquiredHeight() const { return acquiredHeight_; }

    // The status bar's sentence; empty when no grid is needed.
    std::string status() const;

private:
    static std::string unusable(const VLGridInput &input);
    void measureGaps(const std::vector<double> &along);
    void measureTilt(const VLGridInput &input, const std::vector<double> &along,
                     const std::array<double, 3> &normal);
    std::string layOut(const VLGridInput &input, const std::vector<double> &along,
                       const std::array<double, 3> &normal, uint64_t voxelCap);

    bool tilted_ = false;
    bool uneven_ = false;
    double tiltDegrees_ = 0;
    double smallestGap_ = 0;
    double largestGap_ = 0;
    double medianGap_ = 0;
    VLGrid grid_;
    std::vector<VLGridSlice> slices_;
    std::vector<VLGridGap> openGaps_;
    uint64_t acquiredWidth_ = 0;
    uint64_t acquiredHeight_ = 0;
};
