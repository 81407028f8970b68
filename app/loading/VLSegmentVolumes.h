#pragma once

// How much of the patient each segment of a label volume covers, in
// millilitres: its voxels counted times the volume of one voxel.

#include "VLLabelVolume.h"

#include <cstdint>
#include <map>

class VLSegmentVolumes {
public:
    // By label value; labels no voxel holds are left out, and so is 0 (none).
    static std::map<uint32_t, double> millilitres(const VLLabelVolume &volume);
};
