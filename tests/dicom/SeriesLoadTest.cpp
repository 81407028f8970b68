#include "LogCapture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLSeriesLoad.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(SeriesLoad, ASingleFileIsFiledUnderOneWhateverItsInstanceNumber)
{
    TempDir dir;
    SliceFile{"only.dcm", "7"}.save(dir.path());
    VLSeriesLoad load({dir / "only.dcm"});
    load.readHere();
    const VLSeriesLoadResult result = load.finish();
    ASSERT_TRUE(result.usable());
    EXPECT_EQ(result.dictionary->count(), 1u);
    EXPECT_TRUE(result.dictionary->objectForKey("1"));
    EXPECT_EQ(result.dictionary->objectForKey("1")->instanceNumber(), "7");
    EXPECT_EQ(result.slices, 1u);
}

TEST(SeriesLoad, FifteenFilesAreReadInOrderWithoutBlockLines)
{
    TempDir dir;
    VLSeriesLoad load(writeSeries(dir.path(), 15));
    LogCapture log;
    load.readHere();
    const VLSeriesLoadResult result = load.finish();
    EXPECT_EQ(result.slices, 15u);
    EXPECT_EQ(result.skipped, 0u);
    EXPECT_EQ(load.filesRead(), 15u);
    EXPECT_EQ(log.countContaining("file reading"), 0u);
}

TEST(SeriesLoad, EachBlockLogsItsOwnLineAlsoWhenEmpty)
{
    TempDir dir;
    VLSeriesLoad load(writeSeries(dir.path(), 2));
    LogCapture log;
    load.readBlock(0, {0, 1});
    load.readBlock(15, {1, 2});
    load.readBlock(16, {2, 2});
    EXPECT_TRUE(log.contains("file reading 0 finished"));
    EXPECT_TRUE(log.contains("file reading 15 finished"));
    EXPECT_TRUE(log.contains("file reading last finished"));
    EXPECT_EQ(load.filesRead(), 2u);
}

TEST(SeriesLoad, DuplicatesResolveTheSameWhateverOrderTheBlocksRunIn)
{
    TempDir dir;
    std::vector<std::filesystem::path> files;
    for (uint16_t i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".dcm";
        SliceFile{name, std::to_string(i % 3 + 1), 2, 2, i}.save(dir.path());
        files.push_back(dir / name);
    }
    for (const bool backwards : {false, true}) {
        VLSeriesLoad load(files);
        LogCapture log;
        for (size_t k = 0; k < files.size(); ++k) {
            const size_t index = backwards ? files.size() - 1 - k : k;
            load.readRange({index, index + 1});
        }
        const VLSeriesLoadResult result = load.finish();
        ASSERT_EQ(result.slices, 3u);
        EXPECT_EQ(result.skipped, 3u);
        for (size_t number = 1; number <= 3; ++number)
            EXPECT_EQ(result.dictionary->objectForNumber(number)->data()->data()[0], number + 2) << backwards;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(log.countContaining("The file " + files[i].string() + " was left out"), 1u) << backwards;
    }
}

TEST(SeriesLoad, NothingUsableGivesNoDictionaryAndOneLine)
{
    TempDir dir;
    std::ofstream(dir / "a.dcm") << "text";
    std::ofstream(dir / "b.dcm") << "text";
    const struct {
        const char *label;
        std::vector<std::filesystem::path> files;
        const char *logged;
    } cases[] = {
        {"empty list", {}, "No DICOM files were found; the current volume stays."},
        {"no slice", {dir / "a.dcm", dir / "b.dcm"}, "None of the 2 DICOM files gave a slice; the current volume stays."},
    };
    for (const auto &c : cases) {
        VLSeriesLoad load(c.files);
        LogCapture log;
        if (!c.files.empty())
            load.readHere();
        const VLSeriesLoadResult result = load.finish();
        EXPECT_FALSE(result.usable()) << c.label;
        EXPECT_EQ(result.files, c.files.size()) << c.label;
        EXPECT_EQ(log.count(c.logged), 1u) << c.label;
    }
}

TEST(SeriesLoad, AnAbandonedLoadStopsReading)
{
    TempDir dir;
    VLSeriesLoad load(writeSeries(dir.path(), 3));
    load.abandon();
    load.readRange({0, 3});
    EXPECT_EQ(load.filesRead(), 0u);
}
