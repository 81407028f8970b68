/*
 * Checks how a file count is turned into a load mode and into the index ranges that the loading
 * threads read. Below 16 files there is one range; from 16 on there are sixteen equal worker
 * blocks followed by a tail with the remainder. The expected ranges are half-open, so the end of
 * one block is the start of the next.
 */
#include "VLLoadPartition.h"

#include <gtest/gtest.h>

TEST(LoadPartition, ModeFollowsTheFileCount)
{
    using Mode = VLLoadPartition::Mode;
    const std::pair<size_t, Mode> cases[] = {{0, Mode::Empty},       {1, Mode::Single},   {2, Mode::Sequential},
                                             {15, Mode::Sequential}, {16, Mode::Parallel}, {463, Mode::Parallel}};
    for (const auto &[count, mode] : cases)
        EXPECT_EQ(VLLoadPartition::modeFor(count), mode) << count;
}

TEST(LoadPartition, SixteenWorkerBlocksOfNShiftedByFourAndATail)
{
    // With 463 files the share is 463 >> 4 = 28, so worker 15 starts at 15 * 28 = 420 and ends at
    // 448. The tail takes the 15 files left.
    const struct {
        size_t files;
        VLIndexRange worker0, worker15, tail;
    } cases[] = {
        {16, {0, 1}, {15, 16}, {16, 16}},      // the tail reads nothing
        {31, {0, 1}, {15, 16}, {16, 31}},      // the tail reads 15
        {33, {0, 2}, {30, 32}, {32, 33}},      // worker k reads 2k and 2k + 1
        {463, {0, 28}, {420, 448}, {448, 463}}, // share 28
    };
    for (const auto &c : cases) {
        const std::vector<VLIndexRange> blocks = VLLoadPartition::blocks(c.files);
        ASSERT_EQ(blocks.size(), 17u) << c.files;
        EXPECT_EQ(blocks[0], c.worker0) << c.files;
        EXPECT_EQ(blocks[15], c.worker15) << c.files;
        EXPECT_EQ(blocks[16], c.tail) << c.files;
    }
}

TEST(LoadPartition, EveryIndexBelongsToExactlyOneBlockInOrder)
{
    for (size_t files = 16; files <= 600; ++files) {
        const std::vector<VLIndexRange> blocks = VLLoadPartition::blocks(files);
        size_t next = 0;
        for (size_t k = 0; k < blocks.size(); ++k) {
            ASSERT_EQ(blocks[k].first, next) << files << " block " << k;
            if (k < 16) {
                ASSERT_EQ(blocks[k].size(), files >> 4) << files << " block " << k;
            }
            // Carrying the end forward makes a gap or an overlap fail at the next block, and the
            // check after the loop catches files lost at the end.
            next = blocks[k].end;
        }
        ASSERT_EQ(next, files);
        ASSERT_LE(blocks[16].size(), 15u);
    }
}

TEST(LoadPartition, FewerFilesAreOneRange)
{
    // Below the parallel limit the single range covers everything, and zero files still give one
    // empty range, not an empty list.
    EXPECT_EQ(VLLoadPartition::blocks(15), (std::vector<VLIndexRange>{{0, 15}}));
    EXPECT_EQ(VLLoadPartition::blocks(0), (std::vector<VLIndexRange>{{0, 0}}));
}
