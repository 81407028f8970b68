#pragma once

// The reduced copy of a volume that the multi-planar panes and 3D draw from
// when the whole volume does not fit the GPU (see VLReduction): each sample
// is the mean of the group of samples it joins, rounded to the nearest.
//
// The copy spans exactly the volume's box, so its texture maps where the
// volume's did and a renderer needs no other change: where the factor does
// not divide a side, the groups of that axis share its extent evenly (of the
// factor's size and one less) rather than leaving a last, partial group
// hanging past the edge. The copy keeps the value map and the directions;
// its spacing and origin follow from its groups. Planes are shared out to a
// few threads.

#include "VLData.h"
#include "VLReduction.h"
#include "VLResult.h"

#include <cstddef>
#include <memory>

class VLVolumeReduce {
public:
    // Fails with the reason when the volume's buffer is shorter than its size
    // says, and with outOfMemory set when the copy cannot be allocated.
    // threads 0 uses every core.
    static VLResult<std::shared_ptr<VLData>> reduce(const VLData &volume, const VLReduction &reduction,
                                                    size_t threads = 0);
};
