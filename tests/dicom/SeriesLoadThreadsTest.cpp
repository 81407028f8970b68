#include "FileListLoad.h"
#include "SeriesFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(FileListSeries, BlocksOnSeveralThreadsPlaceEverySlice)
{
    // Enough slices for the blocks, so that ThreadSanitizer sees every access
    // of the reading threads placing slices into one volume.
    TempDir dir;
    VLLoadProgress progress;
    const VLStackLoad::Loaded loaded = loadFileList(writeSeries(dir.path(), 40), &progress);
    ASSERT_TRUE(loaded.volume);
    EXPECT_EQ(loaded.slices, 40u);
    EXPECT_EQ(progress.read.load(), 40u);
    for (size_t number = 1; number <= 40; ++number)
        EXPECT_EQ(loaded.dictionary->objectForNumber(number)->data()->data()[0], number) << number;
}
