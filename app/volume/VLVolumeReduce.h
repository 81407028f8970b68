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
#include <string>

class VLVolumeReduce {
public:
    // Reduces volume, which must outlive this object; ok() says whether it can.
    VLVolumeReduce(const VLData &volume, const VLReduction &reduction);
    ~VLVolumeReduce();

    bool ok() const { return groups_ != nullptr; }
    // Why not: the volume's buffer is shorter than its size says, or a factor is 0.
    const std::string &problem() const { return problem_; }
    // The copy's size and place, without samples.
    std::shared_ptr<VLData> shape() const;
    // Planes firstPlane … firstPlane + planes − 1 of the copy (cut at its
    // depth) into out, plane after plane: a renderer can upload the copy a
    // few planes at a time instead of holding all of it. threads 0 uses
    // every core.
    void fill(uint64_t firstPlane, uint64_t planes, int16_t *out, size_t threads = 0) const;

    // The whole copy. Fails with the reason, and with outOfMemory set when
    // the copy cannot be allocated.
    static VLResult<std::shared_ptr<VLData>> reduce(const VLData &volume, const VLReduction &reduction,
                                                    size_t threads = 0);

    struct Groups;

private:
    const VLData &volume_;
    std::shared_ptr<const Groups> groups_;
    std::string problem_;
};
