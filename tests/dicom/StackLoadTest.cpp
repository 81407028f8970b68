#include "LogCapture.h"
#include "SeriesFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const std::string axialUID = "1.2.826.0.1.3680043.2.1125.1.1";
const std::string otherUID = "1.2.826.0.1.3680043.2.1125.1.2";

// A folder with an axial series of count slices, instance numbers running
// against the table (slice i holds the value i), and a second small series.
VLStack scannedAxialStack(const std::filesystem::path &folder, size_t count)
{
    std::vector<StudySlice> slices = axialSeries("AX", axialUID, count, -2.5);
    const std::vector<StudySlice> other = axialSeries("OT", otherUID, 2, 1.0);
    slices.insert(slices.end(), other.begin(), other.end());
    for (const StudySlice &slice : slices)
        slice.save(folder);
    for (VLStack &stack : VLSeriesScan::scan(folder))
        if (stack.seriesUID == axialUID)
            return stack;
    return {};
}

// The value of each slice of the volume, in its order.
std::vector<uint16_t> sliceValues(const VLData &volume)
{
    const size_t sliceBytes = volume.width() * volume.height() * 2;
    std::vector<uint16_t> values;
    for (size_t z = 0; z < volume.depth(); ++z)
        values.push_back(wordsOf(volume.data()->data() + z * sliceBytes, 2)[0]);
    return values;
}

} // namespace

TEST(StackLoad, DecodesEachSliceIntoItsPlaceAndItsRecordSharesIt)
{
    TempDir dir;
    const VLStack stack = scannedAxialStack(dir.path(), 5);
    ASSERT_EQ(stack.slices.size(), 5u);

    const VLStackLoad::Loaded loaded = VLStackLoad::load(stack);
    ASSERT_NE(loaded.volume, nullptr);
    const VLData &volume = *loaded.volume;
    EXPECT_EQ(volume.depth(), 5u);
    EXPECT_EQ(volume.data()->size(), 5u * 4 * 4 * 2);
    EXPECT_EQ(sliceValues(volume), (std::vector<uint16_t>{5, 4, 3, 2, 1}));
    EXPECT_FLOAT_EQ(volume.cellspaceZ(), 2.5f);
    EXPECT_EQ(volume.origin(), stack.origin);
    EXPECT_EQ(loaded.slices, 5u);
    EXPECT_EQ(loaded.skipped, 0u);
    ASSERT_EQ(loaded.dictionary->count(), 5u);
    for (size_t z = 0; z < 5; ++z) {
        const VLBuffer &pixels = loaded.dictionary->objectForNumber(z + 1)->data();
        EXPECT_EQ(pixels->data(), volume.data()->data() + z * 32) << "slice " << z;
        EXPECT_EQ(pixels->size(), 32u);
    }
}

// Files that vanish, or are rewritten with another size, between the scan and
// the reading of pixels are left out with a line each; the rest close up in
// their order and voxel 0 moves to the first slice read.
TEST(StackLoad, LeavesOutFilesThatVanishOrChangeAfterTheScan)
{
    TempDir dir;
    const VLStack stack = scannedAxialStack(dir.path(), 5);
    ASSERT_EQ(stack.slices.size(), 5u);
    std::filesystem::remove(dir / "AX5");   // the lowest slice
    std::ofstream(dir / "AX2", std::ios::app) << "grown";
    LogCapture log;
    VLLoadProgress progress;

    const VLStackLoad::Loaded loaded = VLStackLoad::load(stack, &progress);
    ASSERT_NE(loaded.volume, nullptr);
    EXPECT_EQ(progress.read.load(), 5u); // the files left out were read too
    EXPECT_EQ(sliceValues(*loaded.volume), (std::vector<uint16_t>{4, 3, 1}));
    EXPECT_EQ(loaded.volume->data()->size(), 3u * 32);
    EXPECT_EQ(loaded.volume->origin(), stack.slices[1].position.value());
    EXPECT_EQ(loaded.slices, 3u);
    EXPECT_EQ(loaded.skipped, 2u);
    EXPECT_EQ(log.countContaining("AX5 was left out: it vanished after the scan"), 1u);
    EXPECT_EQ(log.countContaining("AX2 was left out: it changed after the scan"), 1u);
    EXPECT_EQ(loaded.dictionary->objectForNumber(3)->data()->data(), loaded.volume->data()->data() + 64);
}

TEST(StackLoad, AStackWhoseFilesAreAllGoneGivesNoVolume)
{
    TempDir dir;
    const VLStack stack = scannedAxialStack(dir.path(), 3);
    for (const VLHeaderRecord &slice : stack.slices)
        std::filesystem::remove(slice.path);
    LogCapture log;
    const VLStackLoad::Loaded loaded = VLStackLoad::load(stack);
    EXPECT_EQ(loaded.volume, nullptr);
    EXPECT_FALSE(loaded.outOfMemory);
    EXPECT_EQ(loaded.skipped, 3u);
    EXPECT_EQ(log.countContaining("None of the 3 files of the stack gave a slice"), 1u);
}
