#pragma once

// What a segment of a label map or segmentation measures: its volume in
// millilitres (its voxels times the voxel's volume), and over a PET stack
// with SUV, the highest and mean SUV of the PET voxels nearest the segment's
// voxel centres (placed by patient coordinates: the two grids need not
// match). A segment voxel whose centre lies outside the PET adds to the
// volume only. GPU-free, for the segments dock.

#include "VLData.h"
#include "VLLabelVolume.h"

#include <cstdint>
#include <optional>
#include <vector>

struct VLSegmentMeasure {
    uint32_t value = 0; // the label value, as VLSegment::value
    uint64_t voxels = 0;
    double millilitres = 0.0;
    std::optional<double> suvMax;
    std::optional<double> suvMean;
};

class VLMeasurementSegments {
public:
    // One entry per label value present, in increasing order. pet and
    // suvFactor (SUV per value in the PET's units) are both given, or the
    // SUV stays empty.
    static std::vector<VLSegmentMeasure> measure(const VLLabelVolume &labels, const VLData *pet = nullptr,
                                                 std::optional<double> suvFactor = std::nullopt);
};
