/*
 * Checks the PACS cache on real temporary folders: which study UIDs get a folder, which studies
 * and series count as complete, and which studies go when room is needed. addStudy() fills a study
 * folder and backdates its "opened" marker, so the eviction order can be set without waiting. The
 * size tests use small limits, where the arithmetic can be followed by hand.
 */
#include "VLPacsCache.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A study of `bytes` bytes in one file, opened `age` ago.
void addStudy(VLPacsCache &cache, const std::string &uid, size_t bytes, std::chrono::hours age)
{
    // value() needs a valid UID. The folder must exist on return, since the file is written
    // straight into it.
    const fs::path folder = cache.studyFolder(uid).value();
    std::ofstream(folder / "1.2.3.dcm") << std::string(bytes, 'x');
    // Must come before the next line: it creates the marker whose time is then set back, and
    // setting the time of a missing file throws.
    cache.touch(uid);
    fs::last_write_time(folder / ".vlcache" / "opened", fs::file_time_type::clock::now() - age);
}

TEST(PacsCache, RefusesFoldersForInvalidUids)
{
    TempDir dir;
    VLPacsCache cache(dir.path());
    for (const char *uid : {"..", "1.2/../3", "", "1.2.3/4"})
        EXPECT_FALSE(cache.studyFolder(uid).ok()) << uid;
    // A refused UID must not leave a folder behind either.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PacsCache, MarkersSayWhatIsComplete)
{
    TempDir dir;
    VLPacsCache cache(dir.path());
    const std::string study = "1.2.3", series = "1.2.3.4", other = "1.2.3.5";
    // std::nullopt in place of a series asks about the study as a whole.
    EXPECT_FALSE(cache.isComplete(study, std::nullopt));
    cache.markIncomplete(study, series);
    EXPECT_FALSE(cache.isComplete(study, series));
    cache.markComplete(study, series, 10);
    EXPECT_TRUE(cache.isComplete(study, series));
    EXPECT_FALSE(cache.isComplete(study, other));
    EXPECT_FALSE(cache.isComplete(study, std::nullopt));
    cache.markComplete(study, std::nullopt, 20);
    EXPECT_TRUE(cache.isComplete(study, other)); // the whole study holds every series
    cache.markIncomplete(study, other);          // a part retrieved again makes the study not whole
    EXPECT_FALSE(cache.isComplete(study, std::nullopt));
    EXPECT_FALSE(cache.isComplete("..", std::nullopt));
}

TEST(PacsCache, EvictsLeastRecentlyOpenedFirstAndKeepsTheOneAskedFor)
{
    TempDir dir;
    VLPacsCache cache(dir.path(), 3000);
    addStudy(cache, "1.1", 1000, std::chrono::hours(3));
    addStudy(cache, "1.2", 1000, std::chrono::hours(1));
    addStudy(cache, "1.3", 1000, std::chrono::hours(5));
    // With a limit of 3000 and 1500 wanted, at most 1500 may stay. Removing 1.1 still leaves 2000,
    // so 1.2 has to go as well, and only 1.3 remains.
    const VLResult<uint64_t> freed = cache.makeRoom(1500, "1.3");
    ASSERT_TRUE(freed.ok()) << freed.failure().reason;
    // A lower bound, because the marker files may add to the 2000 bytes of images.
    EXPECT_GE(freed.value(), 2000u);
    EXPECT_TRUE(fs::exists(dir / "1.3"));  // kept although oldest
    EXPECT_FALSE(fs::exists(dir / "1.1")); // the oldest of the others
    EXPECT_FALSE(fs::exists(dir / "1.2"));
}

TEST(PacsCache, RefusesWhatCannotFitUnderTheLimit)
{
    TempDir dir;
    VLPacsCache cache(dir.path(), 3000);
    addStudy(cache, "1.1", 2000, std::chrono::hours(1));
    // 5000 exceeds the whole limit of 3000, so no eviction could help and the call must fail
    // before deleting anything.
    const VLResult<uint64_t> tooBig = cache.makeRoom(5000, "1.9");
    ASSERT_FALSE(tooBig.ok());
    EXPECT_NE(tooBig.failure().reason.find("cache limit"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "1.1")); // nothing evicted for nothing
    // The kept study's 2000 bytes plus 1500 make 3500, above the limit, and it may not be evicted.
    EXPECT_FALSE(cache.makeRoom(1500, "1.1").ok()); // the kept study leaves too little
}

TEST(PacsCache, ClearRemovesStudiesOnly)
{
    TempDir dir;
    VLPacsCache cache(dir.path());
    addStudy(cache, "1.1", 100, std::chrono::hours(1));
    addStudy(cache, "1.2", 200, std::chrono::hours(1));
    // A stray file in the cache's root is neither removed nor counted: the size is 0 at the end
    // although the file is still there.
    std::ofstream(dir / "not-a-study.txt") << "kept";
    const uint64_t before = cache.sizeBytes();
    EXPECT_GE(before, 300u);
    const VLResult<uint64_t> freed = cache.clear();
    ASSERT_TRUE(freed.ok());
    EXPECT_EQ(freed.value(), before);
    EXPECT_EQ(cache.sizeBytes(), 0u);
    EXPECT_TRUE(fs::exists(dir / "not-a-study.txt"));
}

} // namespace
