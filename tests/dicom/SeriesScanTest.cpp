#include "GuardedChild.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLSeriesScan.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::string axialUID = "1.2.826.0.1.3680043.2.1125.1.1";
const std::string contrastUID = "1.2.826.0.1.3680043.2.1125.1.2";

} // namespace

// A study folder as a PACS exports it: files without extension, two series
// whose instance numbers collide, one of them with a localiser, instance
// numbers running against the table and no Spacing Between Slices.
TEST(SeriesScan, SplitsAStudyFolderIntoOrderedStacks)
{
    TempDir dir;
    std::vector<StudySlice> slices = axialSeries("AX", axialUID, 5, -2.5);
    std::vector<StudySlice> contrast = axialSeries("CON", contrastUID, 3, 5.0);
    for (StudySlice &slice : contrast)
        slice.texts.insert_or_assign(DCM_SeriesNumber, std::string("2"));
    slices.insert(slices.end(), contrast.begin(), contrast.end());
    StudySlice localiser{"LOC", axialUID, 9, std::array<double, 3>{0, -100, 100}, "0\\1\\0\\0\\0\\-1", 8, 8};
    slices.push_back(localiser);
    for (const StudySlice &slice : slices)
        slice.save(dir.path());

    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    ASSERT_EQ(stacks.size(), 3u);
    EXPECT_EQ(stacks[0].seriesUID, axialUID);
    EXPECT_EQ(stacks[0].slices.size(), 5u);
    EXPECT_EQ(stacks[0].order, VLStack::Order::Position);
    EXPECT_DOUBLE_EQ(stacks[0].spacing[2], 2.5);
    EXPECT_EQ(stacks[0].origin, (std::array<double, 3>{-10, -20, -5})); // instance 5 at the bottom
    EXPECT_EQ(stacks[0].first().instanceNumber, 5);
    EXPECT_EQ(stacks[1].seriesUID, axialUID);
    EXPECT_EQ(stacks[1].index, 1u);
    EXPECT_EQ(stacks[1].first().rows, 8);
    EXPECT_EQ(stacks[2].seriesUID, contrastUID);
    EXPECT_DOUBLE_EQ(stacks[2].spacing[2], 5.0);
    EXPECT_EQ(VLSeriesScan::preferredStack(stacks), 0u);
    EXPECT_EQ(VLSeriesScan::preferredStack({}), std::nullopt);
}

TEST(SeriesScan, PrefersTheMostSlicesThenTheLowestSeriesNumber)
{
    auto stackOf = [](std::optional<int64_t> number, size_t slices, const std::string &uid) {
        VLStack stack;
        stack.seriesUID = uid;
        stack.slices.resize(slices);
        stack.slices[0].seriesNumber = number;
        return stack;
    };
    EXPECT_EQ(VLSeriesScan::preferredStack({stackOf(1, 3, "a"), stackOf(2, 4, "b")}), 1u);
    EXPECT_EQ(VLSeriesScan::preferredStack({stackOf(7, 4, "a"), stackOf(3, 4, "b")}), 1u);
    EXPECT_EQ(VLSeriesScan::preferredStack({stackOf(std::nullopt, 4, "a"), stackOf(9, 4, "b")}), 1u);
    EXPECT_EQ(VLSeriesScan::preferredStack({stackOf(3, 4, "b"), stackOf(3, 4, "a")}), 1u);
}

// A FIFO named like a DICOM file, and one without a name to go by, sit in the
// study folder: the scan must neither open them for reading nor wait on them.
TEST(SeriesScan, FifosInTheFolderAreSkippedWithoutBlocking)
{
    TempDir dir;
    for (const StudySlice &slice : axialSeries("AX", axialUID, 3, 2.0))
        slice.save(dir.path());
    ASSERT_EQ(::mkfifo((dir.path() / "x.dcm").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path() / "IM000009").c_str(), 0600), 0);

    const GuardedChild::Outcome outcome = GuardedChild::run([&] {
        const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
        return stacks.size() == 1 && stacks[0].slices.size() == 3 ? 0 : 1;
    });
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome.describe();
}
