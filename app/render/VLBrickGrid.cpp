#include "VLBrickGrid.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <system_error>
#include <thread>

namespace {

// Whether the volume has samples and its buffer holds all of them. The byte
// count is checked for overflow: a hostile header must not wrap it round to
// something the buffer seems to hold.
bool holdsAllSamples(const VLData &volume)
{
    const uint64_t w = volume.width(), h = volume.height(), d = volume.depth();
    if (w == 0 || h == 0 || d == 0 || !volume.data())
        return false;
    uint64_t count = 0, bytes = 0;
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

// The bricks (along one axis) whose widened span holds voxel v: its own, and
// the neighbour whose face it lies next to.
void bricksHolding(uint64_t v, uint64_t bricks, uint64_t &first, uint64_t &last)
{
    const uint64_t b = v / VLBrickGrid::brickSize, within = v % VLBrickGrid::brickSize;
    first = within == 0 && b > 0 ? b - 1 : b;
    last = within == VLBrickGrid::brickSize - 1 ? std::min(bricks - 1, b + 1) : b;
}

struct SlabWork {
    const int16_t *samples;
    uint64_t width, height, depth;
    glm::u64vec3 bricks;
    VLBrickGrid::Range *ranges;
};

// Per thread: the running column minima and maxima of every row of bricks in
// the slab (a few tens of KB, so they stay in cache while the slices stream
// past), and the slab's finished ranges.
struct SlabBuffers {
    std::vector<int16_t> low, high;
    std::vector<VLBrickGrid::Range> slab;
};

// Each brick's widened x span of its row of bricks' column extremes.
void reduceBrickRow(const SlabWork &work, const int16_t *low, const int16_t *high, VLBrickGrid::Range *out)
{
    for (uint64_t bx = 0; bx < work.bricks.x; ++bx) {
        uint64_t x0, x1;
        widened(bx, work.width, x0, x1);
        out[bx].minimum = *std::min_element(low + x0, low + x1 + 1);
        out[bx].maximum = *std::max_element(high + x0, high + x1 + 1);
    }
}

// One slab of bricks: the slab's widened slices are read front to back, each
// in one contiguous run, and every row is folded into the one or two rows of
// bricks whose widened span holds it. So each sample is read from memory once
// per slab it borders, not once per row of bricks.
void buildSlab(const SlabWork &work, uint64_t bz, SlabBuffers &b)
{
    const uint64_t w = work.width;
    std::fill(b.low.begin(), b.low.end(), std::numeric_limits<int16_t>::max());
    std::fill(b.high.begin(), b.high.end(), std::numeric_limits<int16_t>::min());
    uint64_t z0, z1;
    widened(bz, work.depth, z0, z1);
    for (uint64_t z = z0; z <= z1; ++z)
        for (uint64_t y = 0; y < work.height; ++y) {
            const int16_t *row = work.samples + (z * work.height + y) * w;
            uint64_t by0, by1;
            bricksHolding(y, work.bricks.y, by0, by1);
            for (uint64_t by = by0; by <= by1; ++by)
                foldRow(row, b.low.data() + by * w, b.high.data() + by * w, w);
        }
    for (uint64_t by = 0; by < work.bricks.y; ++by)
        reduceBrickRow(work, b.low.data() + by * w, b.high.data() + by * w, b.slab.data() + by * work.bricks.x);
}

// A slab of bricks is finished in buffers of the thread's own and written
// out in one go, so threads never write to neighbouring ranges at once.
void buildSlabs(const SlabWork &work, std::atomic<uint64_t> &next)
{
    const uint64_t perSlab = work.bricks.x * work.bricks.y;
    SlabBuffers b{std::vector<int16_t>(work.width * work.bricks.y), std::vector<int16_t>(work.width * work.bricks.y),
                  std::vector<VLBrickGrid::Range>(perSlab)};
    for (uint64_t bz = next++; bz < work.bricks.z; bz = next++) {
        buildSlab(work, bz, b);
        std::copy(b.slab.begin(), b.slab.end(), work.ranges + bz * perSlab);
    }
}

} // namespace

VLBrickGrid VLBrickGrid::build(const VLData &volume, unsigned threads)
{
    VLBrickGrid grid;
    if (!holdsAllSamples(volume))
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
    // Slabs are handed out one at a time, so a helper the system will not
    // start costs only speed: this thread takes what is left.
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(buildSlabs, std::cref(work), std::ref(next));
        } catch (const std::system_error &) {
            break;
        }
    }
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
    return codes([&visible](double low, double high) { return uint8_t(visible(low, high) ? 255 : 0); });
}

std::vector<uint8_t> VLBrickGrid::codes(const std::function<uint8_t(double low, double high)> &code) const
{
    std::vector<uint8_t> bytes(ranges_.size());
    for (size_t i = 0; i < ranges_.size(); ++i)
        bytes[i] = code(ranges_[i].minimum, ranges_[i].maximum);
    return bytes;
}

uint8_t VLBrickGrid::stepCode(float maxOpacityPerMm, double stepMm)
{
    if (!(maxOpacityPerMm > 0.0f))
        return 0;
    for (const int factor : {4, 2}) {
        const double opacity = 1.0 - std::pow(1.0 - double(std::min(maxOpacityPerMm, 1.0f)), factor * stepMm);
        if (opacity <= double(coarseOpacity))
            return uint8_t(256 / factor);
    }
    return 255;
}
