// The brick grid for empty-space skipping: each brick's widened range against
// a naive scan, the skip decision, and volumes at the edges of what it takes.

#include "RenderFixtures.h"
#include "VLBrickGrid.h"
#include "VLTransferFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t B = VLBrickGrid::brickSize;

int16_t sampleAt(const VLData &volume, uint64_t x, uint64_t y, uint64_t z)
{
    int16_t value;
    const uint64_t i = (z * volume.height() + y) * volume.width() + x;
    std::memcpy(&value, volume.data()->data() + 2 * i, 2);
    return value;
}

// The widened range of one brick by scanning every voxel it may read.
VLBrickGrid::Range naiveRange(const VLData &v, uint64_t bx, uint64_t by, uint64_t bz)
{
    auto span = [](uint64_t b, uint64_t size, uint64_t &first, uint64_t &last) {
        first = b * B == 0 ? 0 : b * B - 1;
        last = std::min(size - 1, b * B + B);
    };
    uint64_t x0, x1, y0, y1, z0, z1;
    span(bx, v.width(), x0, x1);
    span(by, v.height(), y0, y1);
    span(bz, v.depth(), z0, z1);
    VLBrickGrid::Range r{SHRT_MAX, SHRT_MIN};
    for (uint64_t z = z0; z <= z1; ++z)
        for (uint64_t y = y0; y <= y1; ++y)
            for (uint64_t x = x0; x <= x1; ++x) {
                r.minimum = std::min(r.minimum, sampleAt(v, x, y, z));
                r.maximum = std::max(r.maximum, sampleAt(v, x, y, z));
            }
    return r;
}

int16_t hashed(uint64_t x, uint64_t y, uint64_t z)
{
    uint64_t h = x * 73856093u ^ y * 19349663u ^ z * 83492791u;
    h ^= h >> 13;
    return int16_t(int(h % 4001) - 2000);
}

void expectMatchesNaive(const VLBrickGrid &grid, const VLData &volume)
{
    const glm::u64vec3 n = grid.bricks();
    ASSERT_EQ(n, glm::u64vec3((volume.width() + B - 1) / B, (volume.height() + B - 1) / B,
                              (volume.depth() + B - 1) / B));
    ASSERT_EQ(grid.ranges().size(), n.x * n.y * n.z);
    for (uint64_t z = 0; z < n.z; ++z)
        for (uint64_t y = 0; y < n.y; ++y)
            for (uint64_t x = 0; x < n.x; ++x) {
                const VLBrickGrid::Range want = naiveRange(volume, x, y, z);
                EXPECT_EQ(grid.range(x, y, z).minimum, want.minimum) << x << ' ' << y << ' ' << z;
                EXPECT_EQ(grid.range(x, y, z).maximum, want.maximum) << x << ' ' << y << ' ' << z;
            }
}

struct Size {
    uint64_t w, h, d;
};

// Whole bricks, sizes that are not multiples of a brick, one slice, one row,
// one voxel, and a volume narrower than a brick.
const Size sizes[] = {{32, 32, 32}, {37, 21, 19}, {40, 33, 1}, {17, 1, 1}, {1, 1, 1}, {5, 70, 16}, {16, 16, 17}};

TEST(BrickGridTest, RangesMatchANaiveScanOfTheWidenedBricks)
{
    for (const Size &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << 'x' << s.h << 'x' << s.d);
        const auto volume = makeVolume(s.w, s.h, s.d, hashed);
        expectMatchesNaive(VLBrickGrid::build(*volume), *volume);
    }
}

TEST(BrickGridTest, OneAndFourThreadsGiveTheSameGrid)
{
    const auto volume = makeVolume(50, 35, 90, hashed);
    const VLBrickGrid one = VLBrickGrid::build(*volume, 1);
    const VLBrickGrid four = VLBrickGrid::build(*volume, 4);
    ASSERT_EQ(one.bricks(), four.bricks());
    ASSERT_EQ(one.ranges().size(), four.ranges().size());
    for (size_t i = 0; i < one.ranges().size(); ++i) {
        EXPECT_EQ(one.ranges()[i].minimum, four.ranges()[i].minimum) << i;
        EXPECT_EQ(one.ranges()[i].maximum, four.ranges()[i].maximum) << i;
    }
    expectMatchesNaive(four, *volume);
}

// A bright voxel on a brick's face (or just beyond it) is read by the
// neighbour's trilinear samples, so it shows in the neighbour's maximum too,
// and in no brick farther away.
TEST(BrickGridTest, ABrightVoxelOnAFaceShowsInTheNeighbour)
{
    struct Case {
        uint64_t x, y, z;
        std::vector<glm::u64vec3> bright; // the bricks whose maximum reaches it
    };
    const Case cases[] = {
        {20, 20, 20, {{1, 1, 1}}},
        {15, 20, 20, {{0, 1, 1}, {1, 1, 1}}},
        {16, 20, 20, {{0, 1, 1}, {1, 1, 1}}},
        {20, 31, 20, {{1, 1, 1}, {1, 2, 1}}},
        {20, 20, 32, {{1, 1, 1}, {1, 1, 2}}},
        {16, 16, 16, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ' ' << c.y << ' ' << c.z);
        const auto volume = makeVolume(48, 48, 48, [&](uint64_t x, uint64_t y, uint64_t z) {
            return int16_t(x == c.x && y == c.y && z == c.z ? 3000 : 0);
        });
        const VLBrickGrid grid = VLBrickGrid::build(*volume);
        for (uint64_t z = 0; z < 3; ++z)
            for (uint64_t y = 0; y < 3; ++y)
                for (uint64_t x = 0; x < 3; ++x) {
                    const bool want = std::count(c.bright.begin(), c.bright.end(), glm::u64vec3(x, y, z)) > 0;
                    EXPECT_EQ(grid.range(x, y, z).maximum, want ? 3000 : 0) << x << ' ' << y << ' ' << z;
                    EXPECT_EQ(grid.range(x, y, z).minimum, 0);
                }
    }
}

// A preset that shows only values near the bright one: every brick that may
// sample it stays occupied, and the rest are skipped.
TEST(BrickGridTest, ABrickHoldingOneBrightVoxelIsNeverSkippedByAPresetThatShowsIt)
{
    const glm::u64vec3 voxels[] = {{0, 0, 0}, {15, 16, 3}, {47, 47, 47}, {31, 8, 40}, {33, 33, 33}};
    for (const glm::u64vec3 &bright : voxels) {
        SCOPED_TRACE(testing::Message() << bright.x << ' ' << bright.y << ' ' << bright.z);
        const auto volume = makeVolume(48, 48, 48, [&](uint64_t x, uint64_t y, uint64_t z) {
            return int16_t(glm::u64vec3(x, y, z) == bright ? 2500 : -1000);
        });
        const VLBrickGrid grid = VLBrickGrid::build(*volume);
        const std::vector<uint8_t> occupied = grid.occupancy([](double, double high) { return high >= 2000; });
        ASSERT_EQ(occupied.size(), 27u);
        for (uint64_t z = 0; z < 3; ++z)
            for (uint64_t y = 0; y < 3; ++y)
                for (uint64_t x = 0; x < 3; ++x) {
                    // The brick whose own voxels hold it, at least.
                    const bool holds = glm::u64vec3(x, y, z) == bright / B;
                    const uint8_t byte = occupied[(z * 3 + y) * 3 + x];
                    if (holds) {
                        EXPECT_EQ(byte, 255) << x << ' ' << y << ' ' << z;
                    }
                    EXPECT_EQ(byte, grid.range(x, y, z).maximum == 2500 ? 255 : 0);
                }
    }
}

TEST(BrickGridTest, AVolumeOfOneValueIsAllSkippedWhereThatValueIsHidden)
{
    const auto volume = makeVolume(40, 20, 18, [](uint64_t, uint64_t, uint64_t) { return int16_t(700); });
    const VLBrickGrid grid = VLBrickGrid::build(*volume);
    for (const VLBrickGrid::Range &r : grid.ranges()) {
        EXPECT_EQ(r.minimum, 700);
        EXPECT_EQ(r.maximum, 700);
    }
    // A window above the value: hidden everywhere, and the decision on an
    // empty range (low == high) divides by nothing.
    const std::vector<uint8_t> hidden = grid.occupancy([](double low, double high) { return high > 1000 && low <= high; });
    EXPECT_EQ(hidden, std::vector<uint8_t>(grid.ranges().size(), 0));
    const std::vector<uint8_t> shown = grid.occupancy([](double low, double high) { return low <= 700 && high >= 700; });
    EXPECT_EQ(shown, std::vector<uint8_t>(grid.ranges().size(), 255));
}

TEST(BrickGridTest, FaintBricksAreSampledCoarselyAndVisibleOnesNeverSkipped)
{
    // At a 0.5 mm step: 0 hides a brick, 64 and 128 let one sample stand for
    // four or two steps while its opacity stays under the limit, 255 samples
    // every step.
    const struct {
        float opacityPerMm;
        uint8_t code;
    } cases[] = {{0.0f, 0},        {-0.1f, 0},     {std::nanf(""), 0}, {0.001f, 64}, {0.01f, 64},
                 {0.015f, 128},    {0.02f, 128},   {0.05f, 255},       {1.0f, 255},  {1e-30f, 64}};
    for (const auto &c : cases)
        EXPECT_EQ(VLBrickGrid::stepCode(c.opacityPerMm, 0.5), c.code) << c.opacityPerMm;

    // Through a preset: a brick whose range reaches the bright part is sampled
    // at every step, one in the faint haze coarsely.
    VLTransferFunction preset;
    preset.colours = {{0.0, glm::vec3(1.0f)}};
    preset.opacities = {{0.0, 0.0f}, {100.0, 0.004f}, {1000.0, 0.004f}, {1200.0, 0.5f}};
    const auto volume = makeVolume(32, 16, 16, [](uint64_t x, uint64_t, uint64_t) { return int16_t(x < 16 ? 500 : 1300); });
    const VLBrickGrid grid = VLBrickGrid::build(*volume);
    const std::vector<uint8_t> codes = grid.codes([&preset](double low, double high) {
        return VLBrickGrid::stepCode(preset.maxOpacityBetween(low, high), 0.5);
    });
    EXPECT_EQ(codes, (std::vector<uint8_t>{255, 255}));   // widened by a voxel, both reach the other side
    const auto hazy = makeVolume(32, 16, 16, [](uint64_t, uint64_t, uint64_t) { return int16_t(500); });
    EXPECT_EQ(VLBrickGrid::build(*hazy).codes([&preset](double low, double high) {
        return VLBrickGrid::stepCode(preset.maxOpacityBetween(low, high), 0.5);
    }), (std::vector<uint8_t>{64, 64}));
}

TEST(BrickGridTest, RefusesAVolumeWithoutAllItsSamples)
{
    auto sized = [](uint64_t w, uint64_t h, uint64_t d, size_t bytes) {
        VLData volume;
        volume.setWidth(w);
        volume.setHeight(h);
        volume.setDepth(d);
        if (bytes > 0 || w * h * d == 0)
            volume.setData(VLBytes::allocate(bytes));
        return volume;
    };
    const VLData refused[] = {
        VLData(),
        sized(0, 16, 16, 0),
        sized(16, 0, 16, 0),
        sized(16, 16, 0, 0),
        sized(16, 16, 16, 16 * 16 * 16 * 2 - 1),
        sized(16, 16, 16, 0),
        // A product that wraps round to a small number must not pass.
        sized(uint64_t(1) << 32, uint64_t(1) << 31, 1, 64),
        sized(uint64_t(1) << 32, uint64_t(1) << 32, 1, 64),
        sized(uint64_t(1) << 62, 1, 1, 64),
    };
    for (const VLData &volume : refused) {
        const VLBrickGrid grid = VLBrickGrid::build(volume);
        EXPECT_TRUE(grid.empty());
        EXPECT_EQ(grid.bricks(), glm::u64vec3(0));
        EXPECT_TRUE(grid.occupancy([](double, double) { return true; }).empty());
    }
    EXPECT_FALSE(VLBrickGrid::build(sized(16, 16, 16, 16 * 16 * 16 * 2)).empty());
}

TEST(BrickGridTest, OutsideTheGridIsAnEmptyRange)
{
    const auto volume = makeVolume(20, 20, 20, [](uint64_t, uint64_t, uint64_t) { return int16_t(5); });
    const VLBrickGrid grid = VLBrickGrid::build(*volume);
    EXPECT_EQ(grid.range(1, 1, 1).maximum, 5);
    EXPECT_EQ(grid.range(2, 0, 0).maximum, 0);
    EXPECT_EQ(grid.range(0, 0, 2).minimum, 0);
}

} // namespace
