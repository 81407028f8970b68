#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLSeriesLoad.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(SeriesLoad, BlocksOnTheirOwnThreadsFileEverySlice)
{
    // The parallel path without Qt's pool, so that ThreadSanitizer sees every
    // access of the blocks filing into one load.
    TempDir dir;
    VLSeriesLoad load(writeSeries(dir.path(), 20));
    const std::vector<VLIndexRange> blocks = VLLoadPartition::blocks(load.files().size());
    std::vector<std::thread> threads;
    for (size_t block = 0; block < blocks.size(); ++block)
        threads.emplace_back([&load, block, range = blocks[block]] { load.readBlock(block, range); });
    for (std::thread &thread : threads)
        thread.join();
    const VLSeriesLoadResult result = load.finish();
    ASSERT_TRUE(result.usable());
    EXPECT_EQ(result.slices, 20u);
    EXPECT_EQ(load.filesRead(), 20u);
}
