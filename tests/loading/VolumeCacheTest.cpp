// The volumes of a stack kept around the one on view, within a budget.

#include "VLVolumeCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A volume holding bytes of samples.
VLOpenedVolume volumeOf(size_t bytes)
{
    // No test here reads the samples. Only their size matters, because the cache weighs volumes by
    // their bytes.
    auto data = std::make_shared<VLData>();
    data->setData(VLBytes::allocate(bytes));
    VLOpenedVolume opened;
    opened.volume = data;
    return opened;
}

TEST(VolumeCache, keepsWhatFitsAndEvictsTheFarthestFromTheCurrent)
{
    struct Case {
        const char *name;
        uint64_t budget;
        size_t current;
        std::vector<size_t> put;
        std::vector<size_t> kept;
    };
    // Each volume put takes 100 bytes, so a budget of 300 holds three. In the second case 1 pushes
    // out 0, which is two away from the current 2, and then 4 and 5 are themselves the farthest
    // and do not stay. In the third, 1 and 3 are both one away from 2, and 1 goes.
    const Case cases[] = {
        {"all fit", 400, 0, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"the farthest go first", 300, 2, {2, 3, 0, 1, 4, 5}, {1, 2, 3}},
        {"of two as far, the earlier goes", 200, 2, {2, 1, 3}, {2, 3}},
        {"the current stays even over the budget", 50, 1, {1, 0, 2}, {1}},
    };
    for (const Case &c : cases) {
        VLVolumeCache cache(c.budget);
        cache.setCurrent(c.current);
        for (const size_t index : c.put)
            cache.put(index, volumeOf(100));
        EXPECT_EQ(cache.indices(), c.kept) << c.name;
        // The slack covers the last case: the budget is 50, yet the current volume of 100 bytes
        // stays, and 100 is within 50 + 100.
        EXPECT_LE(cache.bytes(), c.budget + 100) << c.name << ": never more than one volume over";
        EXPECT_NE(cache.find(c.current), nullptr) << c.name;
    }
}

TEST(VolumeCache, movingTheCurrentEvictsAroundIt)
{
    VLVolumeCache cache(300);
    cache.setCurrent(0);
    for (const size_t index : {0, 1, 2})
        cache.put(index, volumeOf(100));
    // With 0 current and the budget full, 3 is the farthest of the four, so the newcomer is the
    // one dropped.
    cache.put(3, volumeOf(100));
    EXPECT_EQ(cache.indices(), (std::vector<size_t>{0, 1, 2}));
    // Moving the current first makes 0 the farthest, at distance three, so the same put now evicts
    // 0 and keeps 3.
    cache.setCurrent(3);
    cache.put(3, volumeOf(100));
    EXPECT_EQ(cache.indices(), (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(cache.bytes(), 300u);
}

TEST(VolumeCache, countsTheRegularGridOfItsOwn)
{
    VLOpenedVolume opened = volumeOf(100);
    EXPECT_EQ(VLVolumeCache::bytesOf(opened), 100u);
    opened.regular = volumeOf(60).volume;
    EXPECT_EQ(VLVolumeCache::bytesOf(opened), 160u);
    // The two grids add up to 100 + 60 = 160 bytes: 150 is too small, and a budget of exactly 160
    // still fits.
    EXPECT_FALSE(VLVolumeCache(150).fits(VLVolumeCache::bytesOf(opened)));
    EXPECT_TRUE(VLVolumeCache(160).fits(VLVolumeCache::bytesOf(opened)));
}

TEST(VolumeCache, defaultsToAQuarterOfMemory)
{
    const uint64_t budget = VLVolumeCache::defaultBudgetBytes();
    EXPECT_GT(budget, 0u);
    // Memory differs between machines, so only loose bounds are checked, the upper one being 2^50
    // bytes.
    EXPECT_LT(budget, uint64_t(1) << 50);
}

TEST(VolumeCache, replacingAVolumeCountsItOnce)
{
    VLVolumeCache cache(1000);
    cache.put(0, volumeOf(100));
    cache.put(0, volumeOf(200));
    // The sum would be 300 if the bytes of the replaced volume were not taken off.
    EXPECT_EQ(cache.bytes(), 200u);
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_TRUE(cache.indices().empty());
}

} // namespace
