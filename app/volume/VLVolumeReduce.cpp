#include "VLVolumeReduce.h"

#include "VLBytes.h"
#include "VLWorkers.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

struct Shape {
    std::array<uint64_t, 3> size;
    std::array<uint64_t, 3> reduced;
    std::array<uint64_t, 3> factor;
};

// One plane of the copy: the sums of its groups (in sums), row by row of the
// full volume so that the samples are read in the order they lie in memory.
void reducePlane(const int16_t *samples, int16_t *out, const Shape &shape, uint64_t plane, std::vector<int64_t> &sums)
{
    const auto [w, h, d] = shape.size;
    const uint64_t rw = shape.reduced[0], rh = shape.reduced[1];
    const uint64_t fx = shape.factor[0], fy = shape.factor[1], fz = shape.factor[2];
    sums.assign(rw * rh, 0);
    const uint64_t zEnd = std::min(d, (plane + 1) * fz);
    for (uint64_t z = plane * fz; z < zEnd; ++z) {
        for (uint64_t y = 0; y < h; ++y) {
            const int16_t *row = samples + (z * h + y) * w;
            int64_t *sumRow = sums.data() + (y / fy) * rw;
            if (fx == 1) {
                for (uint64_t x = 0; x < w; ++x)
                    sumRow[x] += row[x];
                continue;
            }
            for (uint64_t rx = 0, x = 0; rx < rw; ++rx) {
                const uint64_t end = std::min(w, x + fx);
                int64_t sum = 0;
                for (; x < end; ++x)
                    sum += row[x];
                sumRow[rx] += sum;
            }
        }
    }
    const uint64_t depthCount = zEnd - plane * fz;
    for (uint64_t ry = 0; ry < rh; ++ry) {
        const uint64_t rowsCount = std::min(h, (ry + 1) * fy) - ry * fy;
        for (uint64_t rx = 0; rx < rw; ++rx) {
            const int64_t count = int64_t(depthCount * rowsCount * (std::min(w, (rx + 1) * fx) - rx * fx));
            const int64_t sum = sums[ry * rw + rx];
            // Rounded half away from zero, as the mean of whole samples.
            const int64_t mean = sum >= 0 ? (sum + count / 2) / count : -((-sum + count / 2) / count);
            out[(plane * rh + ry) * rw + rx] = int16_t(mean);
        }
    }
}

std::shared_ptr<VLData> placed(const VLData &volume, const Shape &shape, VLBuffer samples)
{
    auto copy = std::make_shared<VLData>();
    copy->setWidth(shape.reduced[0]);
    copy->setHeight(shape.reduced[1]);
    copy->setDepth(shape.reduced[2]);
    const std::array<double, 3> spacing{volume.cellspaceX(), volume.cellspaceY(), volume.cellspaceZ()};
    copy->setCellspaceX(spacing[0] * double(shape.factor[0]));
    copy->setCellspaceY(spacing[1] * double(shape.factor[1]));
    copy->setCellspaceZ(spacing[2] * double(shape.factor[2]));
    // The first group's centre: half a group minus half a voxel in from the
    // first voxel's centre, along each axis's direction.
    std::array<double, 3> origin = volume.origin();
    const std::array<double, 9> &direction = volume.direction();
    const bool directed = volume.hasDirection();
    for (size_t axis = 0; axis < 3; ++axis) {
        const double shift = (double(shape.factor[axis]) - 1.0) / 2.0 * spacing[axis];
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

VLResult<std::shared_ptr<VLData>> VLVolumeReduce::reduce(const VLData &volume, const VLReduction &reduction,
                                                         size_t threads)
{
    const Shape shape{{volume.width(), volume.height(), volume.depth()},
                      reduction.reducedSize({volume.width(), volume.height(), volume.depth()}),
                      reduction.factor};
    uint64_t bytes = 2;
    for (const uint64_t side : shape.size)
        if (__builtin_mul_overflow(bytes, side, &bytes))
            bytes = UINT64_MAX;
    if (!volume.data() || bytes == 0 || volume.data()->size() < bytes)
        return VLFailure{"the volume's samples are fewer than its size says"};
    for (const uint64_t factor : shape.factor)
        if (factor == 0)
            return VLFailure{"a reduction by 0"};
    const uint64_t reducedBytes = shape.reduced[0] * shape.reduced[1] * shape.reduced[2] * 2;
    std::shared_ptr<VLBytes> out = VLBytes::allocate(reducedBytes);
    if (!out) {
        VLFailure failure{"not enough memory for a reduced copy of " + std::to_string(reducedBytes >> 20) + " MiB"};
        failure.outOfMemory = true;
        return failure;
    }
    const auto *samples = reinterpret_cast<const int16_t *>(volume.data()->data());
    auto *target = reinterpret_cast<int16_t *>(out->mutableData());
    VLWorkers workers(shape.reduced[2]);
    const size_t count = threads ? threads : std::max<size_t>(1, std::thread::hardware_concurrency());
    workers.run(count, [&] {
        // One plane of sums per thread, kept from plane to plane: a fresh
        // one each time would be mapped and unmapped by malloc.
        std::vector<int64_t> sums;
        size_t plane = 0;
        while (workers.take(plane))
            reducePlane(samples, target, shape, plane, sums);
    });
    return placed(volume, shape, std::move(out));
}
