#include "DicomFixture.h"
#include "LogCapture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLSeriesLoader.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Generous: a safety net against a hang, not a speed test.
constexpr int patienceMs = 120000;

VLSeriesLoadResult resultOf(const QSignalSpy &spy, qsizetype index = 0)
{
    return spy.at(index).at(0).value<VLSeriesLoadResult>();
}

std::string fileName(size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%03zu.dcm", i);
    return name;
}

} // namespace

TEST(SeriesLoader, OneFileFinishesBeforeLoadReturnsUnderTheKeyOne)
{
    TempDir dir;
    SliceFile{"only.dcm", "7"}.save(dir.path());
    VLSeriesLoader loader;
    QSignalSpy finished(&loader, &VLSeriesLoader::finished);
    loader.load(dir / "only.dcm");
    ASSERT_EQ(finished.count(), 1);
    const VLSeriesLoadResult result = resultOf(finished);
    ASSERT_TRUE(result.usable());
    EXPECT_TRUE(result.dictionary->objectForKey("1"));
    EXPECT_EQ(result.files, 1u);
    EXPECT_FALSE(loader.isLoading());
}

TEST(SeriesLoader, FifteenFilesAreReadBeforeLoadReturnsWithoutBlocks)
{
    TempDir dir;
    writeSeries(dir.path(), 15);
    VLSeriesLoader loader;
    QSignalSpy finished(&loader, &VLSeriesLoader::finished);
    LogCapture log;
    loader.load(dir.path());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(resultOf(finished).slices, 15u);
    EXPECT_EQ(log.countContaining("file reading"), 0u);
}

TEST(SeriesLoader, SixteenOrMoreFilesAreReadBySeventeenBlocksOnThePool)
{
    for (const size_t count : {16, 33}) {
        TempDir dir;
        writeSeries(dir.path(), count);
        VLSeriesLoader loader;
        QSignalSpy finished(&loader, &VLSeriesLoader::finished);
        QSignalSpy progress(&loader, &VLSeriesLoader::progress);
        LogCapture log;
        loader.load(dir.path());
        EXPECT_EQ(finished.count(), 0) << "finishes later, on this thread";
        EXPECT_TRUE(loader.isLoading());
        ASSERT_TRUE(finished.wait(patienceMs)) << count;
        const VLSeriesLoadResult result = resultOf(finished);
        EXPECT_EQ(result.slices, count);
        EXPECT_EQ(result.skipped, 0u);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(log.count("file reading " + std::to_string(k) + " finished"), 1u) << count << " block " << k;
        EXPECT_EQ(log.count("file reading last finished"), 1u) << count;
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last().at(0).toULongLong(), count);
        EXPECT_EQ(progress.last().at(1).toULongLong(), count);
        EXPECT_FALSE(loader.isLoading());
    }
}

TEST(SeriesLoader, ALaterFileWinsASharedInstanceNumberInAParallelLoad)
{
    TempDir dir;
    for (uint16_t i = 0; i < 40; ++i)
        SliceFile{fileName(i), std::to_string(i % 20 + 1), 2, 2, i}.save(dir.path());
    std::vector<std::filesystem::path> files;
    for (size_t i = 0; i < 40; ++i)
        files.push_back(dir / fileName(i));
    VLSeriesLoader loader;
    QSignalSpy finished(&loader, &VLSeriesLoader::finished);
    LogCapture log;
    loader.loadFiles(files);
    ASSERT_TRUE(finished.wait(patienceMs));
    const VLSeriesLoadResult result = resultOf(finished);
    ASSERT_EQ(result.slices, 20u);
    EXPECT_EQ(result.skipped, 20u);
    for (size_t number = 1; number <= 20; ++number)
        EXPECT_EQ(result.dictionary->objectForNumber(number)->data()->data()[0], number + 19) << number;
    EXPECT_EQ(log.countContaining("was left out: a later file has the same instance number"), 20u);
}

TEST(SeriesLoader, ANewerLoadDiscardsTheRunningOne)
{
    TempDir older, newer, small;
    writeSeries(older.path(), 40);
    writeSeries(newer.path(), 16, 2, 2);
    writeSeries(small.path(), 2);
    const struct {
        const char *label;
        std::filesystem::path replacement;
        size_t slices;
    } cases[] = {{"parallel after parallel", newer.path(), 16}, {"sequential after parallel", small.path(), 2}};
    for (const auto &c : cases) {
        VLSeriesLoader loader;
        QSignalSpy finished(&loader, &VLSeriesLoader::finished);
        LogCapture log;
        loader.load(older.path());
        const quint64 first = loader.generation();
        loader.load(c.replacement);
        EXPECT_EQ(loader.generation(), first + 1) << c.label;
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.countContaining("An earlier DICOM load was replaced") == 1; },
                                    patienceMs))
            << c.label;
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(patienceMs)) << c.label;
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(finished.count(), 1) << c.label;
        EXPECT_EQ(resultOf(finished).slices, c.slices) << c.label;
    }
}

TEST(SeriesLoader, NothingUsableFinishesWithoutADictionary)
{
    TempDir empty, unusable;
    std::ofstream(unusable / "a.dcm") << "text";
    VLSeriesLoader loader;
    QSignalSpy finished(&loader, &VLSeriesLoader::finished);
    LogCapture log;
    loader.load(empty.path());
    loader.load(unusable.path());
    ASSERT_EQ(finished.count(), 2);
    EXPECT_FALSE(resultOf(finished, 0).usable());
    EXPECT_FALSE(resultOf(finished, 1).usable());
    EXPECT_EQ(log.count("No DICOM files were found; the current volume stays."), 1u);
    EXPECT_EQ(log.count("None of the 1 DICOM files gave a slice; the current volume stays."), 1u);
}

TEST(SeriesLoader, LoadsFoldersWithUnusualNamesAndSkipsUnusableFiles)
{
    TempDir dir;
    const std::filesystem::path folder = dir / "CT 100% #3 \xC3\xA9\xE6\x97\xA5";
    writeSeries(folder, 16);
    std::ofstream(folder / "notes #1.dcm") << "text";
    SliceFile{"sub dir/palette%20.dcm", "40", 4, 4, 0, "PALETTE COLOR"}.save(folder);
    VLSeriesLoader loader;
    QSignalSpy finished(&loader, &VLSeriesLoader::finished);
    loader.load(folder);
    ASSERT_TRUE(finished.wait(patienceMs));
    const VLSeriesLoadResult result = resultOf(finished);
    EXPECT_EQ(result.files, 18u);
    EXPECT_EQ(result.slices, 16u);
    EXPECT_EQ(result.skipped, 2u);
}
