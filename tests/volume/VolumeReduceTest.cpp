#include "VLReduction.h"
#include "VLVolumeReduce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint64_t MiB = uint64_t(1) << 20;

VLData volumeOf(uint64_t w, uint64_t h, uint64_t d, const std::vector<int16_t> &samples)
{
    VLData volume;
    volume.setWidth(w);
    volume.setHeight(h);
    volume.setDepth(d);
    volume.setCellspaceX(0.5);
    volume.setCellspaceY(0.75);
    volume.setCellspaceZ(2.0);
    volume.setOrigin({10.0, 20.0, 30.0});
    // Rows run along P, columns along L, slices towards I: a direction that
    // tells a shift along the wrong axis apart.
    volume.setDirection({0, 1, 0, 1, 0, 0, 0, 0, -1});
    volume.setValueMap({0.5, -3.0});
    volume.setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(int16_t)));
    return volume;
}

int16_t at(const VLData &v, uint64_t x, uint64_t y, uint64_t z)
{
    return reinterpret_cast<const int16_t *>(v.data()->data())[(z * v.height() + y) * v.width() + x];
}

} // namespace

TEST(Reduction, SmallestWholeFactorsThatFit)
{
    struct Case {
        std::array<uint64_t, 3> size;
        uint64_t maxSide;
        uint64_t budget;
        std::array<uint64_t, 3> factor;
    };
    const Case cases[] = {
        {{512, 512, 463}, 2048, 1024 * MiB, {1, 1, 1}},  // fits as it is
        {{256, 256, 2600}, 2048, 1024 * MiB, {1, 1, 2}}, // too deep
        {{256, 256, 4097}, 2048, 0, {1, 1, 3}},          // just past twice the limit
        {{4096, 100, 100}, 2048, 0, {2, 1, 1}},          // too wide
        {{512, 512, 2000}, 2048, 256 * MiB, {1, 1, 4}},  // within the side, over the budget
        {{2048, 2048, 2048}, 2048, 256 * MiB, {4, 4, 4}}, // the budget joins every axis in turn
        {{10, 10, 10}, 0, 0, {1, 1, 1}},                 // no limit known: nothing joined
    };
    for (const Case &c : cases) {
        const VLReduction reduction = VLReduction::toFit(c.size, c.maxSide, c.budget);
        EXPECT_EQ(reduction.factor, c.factor) << c.size[0] << " x " << c.size[1] << " x " << c.size[2];
        if (c.budget > 0) {
            const std::array<uint64_t, 3> left = reduction.reducedSize(c.size);
            EXPECT_LE(left[0] * left[1] * left[2] * 2, c.budget);
        }
    }
}

TEST(Reduction, SaysWhatWasReducedAndWhy)
{
    const std::array<uint64_t, 3> deep{256, 256, 2600};
    EXPECT_EQ(VLReduction::toFit(deep, 2048, 1024 * MiB).describe(deep, 2048, 1024 * MiB),
              "3D and MPR at 1/2 along z: 2600 slices exceed this GPU's 2048");
    const std::array<uint64_t, 3> large{512, 512, 2000};
    EXPECT_EQ(VLReduction::toFit(large, 2048, 256 * MiB).describe(large, 2048, 256 * MiB),
              "3D and MPR at 1/4 along z: 512 × 512 × 2000 samples exceed the GPU budget of 256 MiB");
    EXPECT_EQ(VLReduction{}.describe(large, 2048, 0), "");
}

TEST(VolumeReduce, AveragesGroupsThatShareTheExtent)
{
    // 3 × 2 × 3 samples joined by 2 along x and z: two groups of the three
    // samples along each, of one and of two samples, so that the copy spans
    // the volume's box exactly.
    std::vector<int16_t> samples;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                samples.push_back(int16_t(100 * z + 10 * y + x - 50));
    const VLData volume = volumeOf(3, 2, 3, samples);
    VLReduction reduction;
    reduction.factor = {2, 1, 2};
    const VLResult<std::shared_ptr<VLData>> reduced = VLVolumeReduce::reduce(volume, reduction, 2);
    ASSERT_TRUE(reduced.ok()) << reduced.failure().reason;
    const VLData &r = *reduced.value();
    ASSERT_EQ(r.width(), 2u);
    ASSERT_EQ(r.height(), 2u);
    ASSERT_EQ(r.depth(), 2u);
    EXPECT_EQ(at(r, 0, 0, 0), -50); // x 0, z 0 alone
    EXPECT_EQ(at(r, 1, 1, 0), -39); // x 1–2, y 1, z 0: (-39, -38), rounded away from zero
    EXPECT_EQ(at(r, 0, 0, 1), 100); // x 0, z 1–2: (50, 150)
    EXPECT_EQ(at(r, 1, 0, 1), 102); // x 1–2, z 1–2: (51, 52, 151, 152) → 101.5

    // 3 samples of 0.5 mm in 2 → 0.75 mm; 3 of 2 mm in 2 → 3 mm.
    EXPECT_DOUBLE_EQ(r.cellspaceX(), 0.75);
    EXPECT_DOUBLE_EQ(r.cellspaceY(), 0.75);
    EXPECT_DOUBLE_EQ(r.cellspaceZ(), 3.0);
    // The first centre moves in by half the difference: x runs along P, z towards I.
    EXPECT_DOUBLE_EQ(r.origin()[0], 10.0);
    EXPECT_DOUBLE_EQ(r.origin()[1], 20.125);
    EXPECT_DOUBLE_EQ(r.origin()[2], 29.5);
    EXPECT_EQ(r.direction(), volume.direction());
    EXPECT_DOUBLE_EQ(r.valueMap().slope, 0.5);
    EXPECT_DOUBLE_EQ(r.valueMap().intercept, -3.0);
}

TEST(VolumeReduce, EvenFactorsJoinWholeGroups)
{
    // 2 × 1 × 4 joined by 2 along x and z: groups of exactly two.
    const VLData volume = volumeOf(2, 1, 4, {1, 3, 5, 7, 9, 11, 13, 15});
    VLReduction reduction;
    reduction.factor = {2, 1, 2};
    const VLResult<std::shared_ptr<VLData>> reduced = VLVolumeReduce::reduce(volume, reduction, 1);
    ASSERT_TRUE(reduced.ok());
    EXPECT_EQ(at(*reduced.value(), 0, 0, 0), 4);  // 1, 3, 5, 7
    EXPECT_EQ(at(*reduced.value(), 0, 0, 1), 12); // 9, 11, 13, 15
    EXPECT_DOUBLE_EQ(reduced.value()->cellspaceZ(), 4.0);
}

TEST(VolumeReduce, RunsOfPlanesMakeTheWholeCopy)
{
    std::vector<int16_t> samples(5 * 4 * 9);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 7919) % 2000 - 1000);
    const VLData volume = volumeOf(5, 4, 9, samples);
    VLReduction reduction;
    reduction.factor = {2, 3, 2};
    const VLResult<std::shared_ptr<VLData>> whole = VLVolumeReduce::reduce(volume, reduction);
    ASSERT_TRUE(whole.ok());
    const VLVolumeReduce reduce(volume, reduction);
    const std::shared_ptr<VLData> shape = reduce.shape();
    ASSERT_EQ(shape->depth(), 5u);
    const size_t plane = shape->width() * shape->height();
    std::vector<int16_t> runs(plane * shape->depth());
    for (uint64_t first = 0; first < shape->depth(); first += 2)
        reduce.fill(first, 2, runs.data() + first * plane, 1); // the last run is cut at the depth
    EXPECT_EQ(0, std::memcmp(runs.data(), whole.value()->data()->data(), runs.size() * 2));
    EXPECT_EQ(shape->origin(), whole.value()->origin());
}

TEST(VolumeReduce, RoundsNegativeMeansAwayFromZero)
{
    const VLData volume = volumeOf(2, 1, 1, {-1, -2});
    VLReduction reduction;
    reduction.factor = {2, 1, 1};
    const VLResult<std::shared_ptr<VLData>> reduced = VLVolumeReduce::reduce(volume, reduction, 1);
    ASSERT_TRUE(reduced.ok());
    EXPECT_EQ(at(*reduced.value(), 0, 0, 0), -2);
}

TEST(VolumeReduce, RefusesAVolumeShorterThanItsSize)
{
    VLData volume = volumeOf(4, 4, 4, std::vector<int16_t>(60, 1)); // 64 samples said, 60 given
    VLReduction reduction;
    reduction.factor = {2, 2, 2};
    EXPECT_FALSE(VLVolumeReduce::reduce(volume, reduction).ok());
}
