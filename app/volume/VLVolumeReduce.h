#pragma once

// The reduced copy of a volume that the multi-planar panes and 3D draw from
// when the whole volume does not fit the GPU (see VLReduction): each sample
// is the mean of the group of samples it joins, rounded to the nearest; a
// last, partial group takes the mean of the samples it has.
//
// The copy keeps the value map and the directions; its spacing is the
// group's size and its origin the centre of the first group, so that it lies
// where the full volume lies. Planes are shared out to a few threads.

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
