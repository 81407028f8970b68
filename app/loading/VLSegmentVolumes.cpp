/*
 * Counts the voxels of each 16-bit label in one pass over the buffer, then multiplies every
 * non-empty bin by the volume of one voxel.
 */
#include "VLSegmentVolumes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

std::map<uint32_t, double> VLSegmentVolumes::millilitres(const VLLabelVolume &volume)
{
    std::map<uint32_t, double> result;
    const std::shared_ptr<const VLData> &labels = volume.labels();
    if (!labels || !labels->data())
        return result;
    // A buffer shorter than the size says is counted as far as it goes.
    const uint64_t voxels = labels->width() * labels->height() * labels->depth();
    const uint64_t available = std::min<uint64_t>(voxels, labels->data()->size() / sizeof(uint16_t));
    // One bin for each value a 16-bit label can take, so no sample can index past the end.
    std::vector<uint64_t> counts(65536, 0);
    const uint8_t *bytes = labels->data()->data();
    for (uint64_t i = 0; i < available; ++i) {
        uint16_t label = 0;
        std::memcpy(&label, bytes + i * sizeof label, sizeof label);
        ++counts[label];
    }
    // Spacing of 0.5 x 0.5 x 2 mm gives 0.0005 ml, so 2000 voxels make 1 ml.
    const double voxelMl =
        std::abs(labels->cellspaceX() * labels->cellspaceY() * labels->cellspaceZ()) / 1000.0;
    for (uint32_t label = 1; label < counts.size(); ++label)
        if (counts[label] > 0)
            result[label] = double(counts[label]) * voxelMl;
    return result;
}
