#include "VLVolumeReduce.h"

#include "VLBytes.h"
#include "VLWorkers.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Where each group of one axis starts, and one past the last: n samples
// joined into m groups that share the axis's extent evenly, a sample going
// to the group its centre lies in. With n a multiple of m every group holds
// n / m samples; otherwise groups of the two nearest sizes alternate.
std::vector<uint64_t> groupStarts(uint64_t n, uint64_t m)
{
    std::vector<uint64_t> starts(m + 1);
    for (uint64_t k = 0; k <= m; ++k) {
        // The first i with (i + ½) ≥ k·n/m, that is 2·i·m ≥ 2·k·n − m.
        const uint64_t twice = 2 * k * n;
        starts[k] = twice <= m ? 0 : (twice - m + 2 * m - 1) / (2 * m);
    }
    starts[m] = n;
    return starts;
}

} // namespace

struct VLVolumeReduce::Groups {
    std::array<uint64_t, 3> size;
    std::array<uint64_t, 3> reduced;
    std::array<std::vector<uint64_t>, 3> starts;
    std::vector<uint64_t> rowGroup; // the group of each row
};

namespace {

using Groups = VLVolumeReduce::Groups;

Groups groupsOf(const VLData &volume, const VLReduction &reduction)
{
    Groups groups;
    groups.size = {volume.width(), volume.height(), volume.depth()};
    groups.reduced = reduction.reducedSize(groups.size);
    for (size_t axis = 0; axis < 3; ++axis)
        groups.starts[axis] = groupStarts(groups.size[axis], groups.reduced[axis]);
    groups.rowGroup.resize(groups.size[1]);
    for (uint64_t ry = 0; ry < groups.reduced[1]; ++ry)
        for (uint64_t y = groups.starts[1][ry]; y < groups.starts[1][ry + 1]; ++y)
            groups.rowGroup[y] = ry;
    return groups;
}

// One plane of the copy into out: the sums of its groups (in sums), row by
// row of the full volume so that the samples are read in the order they lie
// in memory.
void reducePlane(const int16_t *samples, int16_t *out, const Groups &g, uint64_t plane, std::vector<int64_t> &sums)
{
    const uint64_t w = g.size[0], h = g.size[1];
    const uint64_t rw = g.reduced[0], rh = g.reduced[1];
    const std::vector<uint64_t> &xs = g.starts[0];
    sums.assign(rw * rh, 0);
    const uint64_t zBegin = g.starts[2][plane], zEnd = g.starts[2][plane + 1];
    for (uint64_t z = zBegin; z < zEnd; ++z) {
        for (uint64_t y = 0; y < h; ++y) {
            const int16_t *row = samples + (z * h + y) * w;
            int64_t *sumRow = sums.data() + g.rowGroup[y] * rw;
            if (rw == w) {
                for (uint64_t x = 0; x < w; ++x)
                    sumRow[x] += row[x];
                continue;
            }
            for (uint64_t rx = 0; rx < rw; ++rx) {
                int64_t sum = 0;
                for (uint64_t x = xs[rx]; x < xs[rx + 1]; ++x)
                    sum += row[x];
                sumRow[rx] += sum;
            }
        }
    }
    for (uint64_t ry = 0; ry < rh; ++ry) {
        const uint64_t rows = g.starts[1][ry + 1] - g.starts[1][ry];
        for (uint64_t rx = 0; rx < rw; ++rx) {
            const int64_t count = int64_t((zEnd - zBegin) * rows * (xs[rx + 1] - xs[rx]));
            const int64_t sum = sums[ry * rw + rx];
            // Rounded half away from zero, as the mean of whole samples.
            const int64_t mean = sum >= 0 ? (sum + count / 2) / count : -((-sum + count / 2) / count);
            out[ry * rw + rx] = int16_t(mean);
        }
    }
}

// The copy spans the volume's box (half a voxel past the first and last
// voxel centres) as the volume does: the texture of either maps to the same
// place, and a renderer draws the copy where it drew the volume.
std::shared_ptr<VLData> placed(const VLData &volume, const Groups &g, VLBuffer samples)
{
    auto copy = std::make_shared<VLData>();
    copy->setWidth(g.reduced[0]);
    copy->setHeight(g.reduced[1]);
    copy->setDepth(g.reduced[2]);
    const std::array<double, 3> spacing{volume.cellspaceX(), volume.cellspaceY(), volume.cellspaceZ()};
    std::array<double, 3> reducedSpacing{};
    for (size_t axis = 0; axis < 3; ++axis)
        reducedSpacing[axis] = spacing[axis] * double(g.size[axis]) / double(g.reduced[axis]);
    copy->setCellspaceX(reducedSpacing[0]);
    copy->setCellspaceY(reducedSpacing[1]);
    copy->setCellspaceZ(reducedSpacing[2]);
    std::array<double, 3> origin = volume.origin();
    const std::array<double, 9> &direction = volume.direction();
    const bool directed = volume.hasDirection();
    for (size_t axis = 0; axis < 3; ++axis) {
        const double shift = (reducedSpacing[axis] - spacing[axis]) / 2.0;
        for (size_t c = 0; c < 3; ++c)
            origin[c] += shift * (directed ? direction[axis * 3 + c] : (axis == c ? 1.0 : 0.0));
    }
    copy->setOrigin(origin);
    copy->setDirection(direction);
    copy->setNominalDirection(volume.nominalDirection());
    copy->setValueMap(volume.valueMap());
    copy->setData(std::move(samples));
    return copy;
}

} // namespace

VLVolumeReduce::VLVolumeReduce(const VLData &volume, const VLReduction &reduction) : volume_(volume)
{
    uint64_t bytes = 2;
    for (const uint64_t side : {volume.width(), volume.height(), volume.depth()})
        if (__builtin_mul_overflow(bytes, side, &bytes))
            bytes = UINT64_MAX;
    if (!volume.data() || bytes == 0 || volume.data()->size() < bytes) {
        problem_ = "the volume's samples are fewer than its size says";
        return;
    }
    for (const uint64_t factor : reduction.factor) {
        if (factor == 0) {
            problem_ = "a reduction by 0";
            return;
        }
    }
    groups_ = std::make_shared<const Groups>(groupsOf(volume, reduction));
}

VLVolumeReduce::~VLVolumeReduce() = default;

std::shared_ptr<VLData> VLVolumeReduce::shape() const
{
    return groups_ ? placed(volume_, *groups_, nullptr) : nullptr;
}

void VLVolumeReduce::fill(uint64_t firstPlane, uint64_t planes, int16_t *out, size_t threads) const
{
    if (!groups_)
        return;
    const Groups &groups = *groups_;
    const uint64_t end = std::min(groups.reduced[2], firstPlane + planes);
    if (end <= firstPlane)
        return;
    const uint64_t planeSamples = groups.reduced[0] * groups.reduced[1];
    const auto *samples = reinterpret_cast<const int16_t *>(volume_.data()->data());
    VLWorkers workers(end - firstPlane);
    const size_t count = threads ? threads : std::max<size_t>(1, std::thread::hardware_concurrency());
    workers.run(count, [&] {
        // One plane of sums per thread, kept from plane to plane: a fresh
        // one each time would be mapped and unmapped by malloc.
        std::vector<int64_t> sums;
        size_t item = 0;
        while (workers.take(item))
            reducePlane(samples, out + item * planeSamples, groups, firstPlane + item, sums);
    });
}

VLResult<std::shared_ptr<VLData>> VLVolumeReduce::reduce(const VLData &volume, const VLReduction &reduction,
                                                         size_t threads)
{
    const VLVolumeReduce reduce(volume, reduction);
    if (!reduce.ok())
        return VLFailure{reduce.problem()};
    std::shared_ptr<VLData> copy = reduce.shape();
    const uint64_t reducedBytes = copy->width() * copy->height() * copy->depth() * 2;
    std::shared_ptr<VLBytes> out = VLBytes::allocate(reducedBytes);
    if (!out) {
        VLFailure failure{"not enough memory for a reduced copy of " + std::to_string(reducedBytes >> 20) + " MiB"};
        failure.outOfMemory = true;
        return failure;
    }
    reduce.fill(0, copy->depth(), reinterpret_cast<int16_t *>(out->mutableData()), threads);
    copy->setData(std::move(out));
    return copy;
}
