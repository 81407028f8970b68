#include "VLBrickGrid.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

namespace {

// The volume's size, or nothing when it has no samples or its buffer is too
// short. The byte count is checked for overflow: a hostile header must not
// wrap it round to something the buffer seems to hold.
bool sampleCount(const VLData &volume, uint64_t &count)
{
    const uint64_t w = volume.width(), h = volume.height(), d = volume.depth();
    if (w == 0 || h == 0 || d == 0 || !volume.data())
        return false;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(w, h, &count) || __builtin_mul_overflow(count, d, &count)
        || __builtin_mul_overflow(count, uint64_t(2), &bytes))
        return false;
    return volume.data()->size() >= bytes;
}

uint64_t brickCount(uint64_t size)
{
    return (size + VLBrickGrid::brickSize - 1) / VLBrickGrid::brickSize;
}

// The voxels brick b covers along one axis, widened by one on each side and
// clamped to [0, size): first and last, both inclusive.
void widened(uint64_t b, uint64_t size, uint64_t &first, uint64_t &last)
{
    const uint64_t start = b * VLBrickGrid::brickSize;
    first = start == 0 ? 0 : start - 1;
    last = std::min(size - 1, start + VLBrickGrid::brickSize);
}

// Folds one row into the running column minima and maxima. A plain loop over
// contiguous int16 so that the compiler turns it into packed min/max.
void foldRow(const int16_t *__restrict row, int16_t *__restrict low, int16_t *__restrict high, uint64_t width)
{
    for (uint64_t x = 0; x < width; ++x) {
        low[x] = std::min(low[x], row[x]);
        high[x] = std::max(high[x], row[x]);
    }
}

struct SlabWork {
    const int16_t *samples;
    uint64_t width, height, depth;
    glm::u64vec3 bricks;
    VLBrickGrid::Range *ranges;
};

// One row of bricks (by, bz): the columns are first folded over every row and
// slice the widened bricks cover, which reads each sample in long contiguous
// runs; only then is each brick's widened x span reduced.
void buildBrickRow(const SlabWork &work, uint64_t by, uint64_t bz, std::vector<int16_t> &low,
                   std::vector<int16_t> &high, VLBrickGrid::Range *out)
{
    std::fill(low.begin(), low.end(), std::numeric_limits<int16_t>::max());
    std::fill(high.begin(), high.end(), std::numeric_limits<int16_t>::min());
    uint64_t y0, y1, z0, z1;
    widened(by, work.height, y0, y1);
    widened(bz, work.depth, z0, z1);
    for (uint64_t z = z0; z <= z1; ++z)
        for (uint64_t y = y0; y <= y1; ++y)
            foldRow(work.samples + (z * work.height + y) * work.width, low.data(), high.data(), work.width);
    for (uint64_t bx = 0; bx < work.bricks.x; ++bx) {
        uint64_t x0, x1;
        widened(bx, work.width, x0, x1);
        out[bx].minimum = *std::min_element(low.begin() + x0, low.begin() + x1 + 1);
        out[bx].maximum = *std::max_element(high.begin() + x0, high.begin() + x1 + 1);
    }
}

// A slab of bricks is finished in a buffer of the thread's own and written
// out in one go, so threads never write to neighbouring ranges at once.
void buildSlabs(const SlabWork &work, std::atomic<uint64_t> &next)
{
    std::vector<int16_t> low(work.width), high(work.width);
    const uint64_t perSlab = work.bricks.x * work.bricks.y;
    std::vector<VLBrickGrid::Range> slab(perSlab);
    for (uint64_t bz = next++; bz < work.bricks.z; bz = next++) {
        for (uint64_t by = 0; by < work.bricks.y; ++by)
            buildBrickRow(work, by, bz, low, high, slab.data() + by * work.bricks.x);
        std::copy(slab.begin(), slab.end(), work.ranges + bz * perSlab);
    }
}

} // namespace

VLBrickGrid VLBrickGrid::build(const VLData &volume, unsigned threads)
{
    VLBrickGrid grid;
    uint64_t count = 0;
    if (!sampleCount(volume, count))
        return grid;
    grid.bricks_ = {brickCount(volume.width()), brickCount(volume.height()), brickCount(volume.depth())};
    grid.ranges_.resize(grid.bricks_.x * grid.bricks_.y * grid.bricks_.z);
    const SlabWork work{reinterpret_cast<const int16_t *>(volume.data()->data()),
                        volume.width(), volume.height(), volume.depth(), grid.bricks_, grid.ranges_.data()};

    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = unsigned(std::min<uint64_t>(threads, grid.bricks_.z));
    std::atomic<uint64_t> next{0};
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(buildSlabs, std::cref(work), std::ref(next));
    buildSlabs(work, next);
    for (std::thread &helper : helpers)
        helper.join();
    return grid;
}

const VLBrickGrid::Range &VLBrickGrid::range(uint64_t x, uint64_t y, uint64_t z) const
{
    // Outside the grid there is nothing, and nothing is what an empty range says.
    static const Range none;
    if (x >= bricks_.x || y >= bricks_.y || z >= bricks_.z)
        return none;
    return ranges_[(z * bricks_.y + y) * bricks_.x + x];
}

std::vector<uint8_t> VLBrickGrid::occupancy(const std::function<bool(double low, double high)> &visible) const
{
    std::vector<uint8_t> bytes(ranges_.size());
    for (size_t i = 0; i < ranges_.size(); ++i)
        bytes[i] = visible(ranges_[i].minimum, ranges_[i].maximum) ? 255 : 0;
    return bytes;
}
