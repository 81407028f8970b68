// A folder or file without positions, opened as the windows and the command
// line open it: the series by instance number from its file list.

#include "LogCapture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLVolumeSource.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Pads the number to three digits, as in f007.dcm, so that up to 999 the names sort as text in the
// order of their numbers.
std::string fileName(size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%03zu.dcm", i);
    return name;
}

// Opens a folder or a single file the same way, with both optional parts of the request left
// empty. Without a progress object nothing is counted for the caller.
VLOpenResult openPath(const std::filesystem::path &path, VLLoadProgress *progress = nullptr)
{
    return VLVolumeSource::open(VLSourceRequest{path, std::nullopt, std::nullopt}, progress);
}

} // namespace

TEST(SeriesOpen, OneFileIsSliceOne)
{
    TempDir dir;
    SliceFile{"only.dcm", "7"}.save(dir.path());
    const VLOpenResult opened = openPath(dir / "only.dcm");
    ASSERT_TRUE(opened.ok()) << opened.failure().reason;
    // The file carries instance number 7, yet its slice is found under key 1: keys count the
    // slices from one and do not repeat the instance numbers.
    ASSERT_TRUE(opened.value().dictionary->objectForKey("1"));
    EXPECT_EQ(opened.value().files, 1u);
    EXPECT_EQ(opened.value().slices, 1u);
    EXPECT_EQ(opened.value().volume->depth(), 1u);
}

TEST(SeriesOpen, SixteenOrMoreFilesAreReadInSeventeenBlocksWithProgress)
{
    // 15 files is the last count read without blocks and 16 the first with them, while 33 does not
    // divide evenly. With 16 files all seventeen blocks still report, so at least one of them
    // finishes without having had a file.
    const struct {
        size_t files;
        bool blocks;
    } cases[] = {{15, false}, {16, true}, {33, true}};
    for (const auto &c : cases) {
        TempDir dir;
        writeSeries(dir.path(), c.files);
        VLLoadProgress progress;
        // Made anew for each case, so the counts below cover this one load and not the lines of
        // earlier cases.
        LogCapture log;
        const VLOpenResult opened = openPath(dir.path(), &progress);
        ASSERT_TRUE(opened.ok()) << c.files;
        EXPECT_EQ(opened.value().slices, c.files);
        EXPECT_EQ(opened.value().skipped, 0u);
        EXPECT_EQ(opened.value().volume->depth(), c.files);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(log.count("file reading " + std::to_string(k) + " finished"), c.blocks ? 1u : 0u)
                << c.files << " block " << k;
        EXPECT_EQ(log.count("file reading last finished"), c.blocks ? 1u : 0u) << c.files;
        EXPECT_EQ(progress.found.load(), c.files);
        // Both counters must have reached the full number by the time open() returns, so no block
        // may still be reading then.
        EXPECT_EQ(progress.read.load(), c.files);
    }
}

TEST(SeriesOpen, ALaterFileWinsASharedInstanceNumber)
{
    TempDir dir;
    // Files 2 and 22 both carry instance number 3 and hold 2 and 22 in their samples. Modulo 20
    // both give 2, the number less one, so the check below works whichever of them was kept.
    for (uint16_t i = 0; i < 40; ++i)
        SliceFile{fileName(i), std::to_string(i % 20 + 1), 2, 2, i}.save(dir.path());
    LogCapture log;
    const VLOpenResult opened = openPath(dir.path());
    ASSERT_TRUE(opened.ok());
    ASSERT_EQ(opened.value().slices, 20u);
    EXPECT_EQ(opened.value().files, 40u);
    // A file that loses its number to a later one counts as skipped, so files still equals slices
    // plus skipped: 40 = 20 + 20.
    EXPECT_EQ(opened.value().skipped, 20u);
    // Which of the two is later depends on the order the folder lists them;
    // either way slice N is a file numbered N.
    for (size_t number = 1; number <= 20; ++number)
        EXPECT_EQ(opened.value().dictionary->objectForNumber(number)->data()->data()[0] % 20, number - 1) << number;
    EXPECT_EQ(log.countContaining("was left out: a later file has the same instance number"), 20u);
}

TEST(SeriesOpen, NothingUsableFailsWithItsReasonAndOneLine)
{
    TempDir empty, unusable;
    // The name makes this a DICOM file to the search, but its content gives no slice. That
    // separates a folder where nothing was found from one where nothing could be used.
    std::ofstream(unusable / "a.dcm") << "text";
    const struct {
        const char *label;
        std::filesystem::path path;
        std::string reason;
        const char *logged;
    } cases[] = {
        {"empty folder", empty.path(), "No DICOM files (.dcm) found",
         "No DICOM files were found; the current volume stays."},
        {"no slice", unusable.path(),
         "no DICOM slice could be loaded from " + unusable.path().string() +
             ": none of its 1 DICOM files gave one (details in the log)",
         "None of the 1 DICOM files gave a slice; the current volume stays."},
    };
    for (const auto &c : cases) {
        LogCapture log;
        const VLOpenResult opened = openPath(c.path);
        ASSERT_FALSE(opened.ok()) << c.label;
        // The whole text is compared, not a part of it, so a change of wording in the loader has
        // to be made here as well.
        EXPECT_EQ(opened.failure().reason, c.reason) << c.label;
        EXPECT_EQ(log.count(c.logged), 1u) << c.label;
    }
}

TEST(SeriesOpen, LoadsFoldersWithUnusualNamesAndSkipsUnusableFiles)
{
    TempDir dir;
    // The percent sign, hash and spaces would be changed by code that took the path for a URL or a
    // format string, and the escaped bytes are UTF-8 beyond ASCII.
    const std::filesystem::path folder = dir / "CT 100% #3 \xC3\xA9\xE6\x97\xA5";
    writeSeries(folder, 16);
    std::ofstream(folder / "notes #1.dcm") << "text";
    SliceFile{"sub dir/palette%20.dcm", "40", 4, 4, 0, "PALETTE COLOR"}.save(folder);
    LogCapture log;
    const VLOpenResult opened = openPath(folder);
    ASSERT_TRUE(opened.ok());
    // 16 slices, the text file and the palette file make 18. The last lies in a subfolder, so the
    // search has to go below the folder it is given.
    EXPECT_EQ(opened.value().files, 18u);
    EXPECT_EQ(opened.value().slices, 16u);
    EXPECT_EQ(opened.value().skipped, 2u);
    EXPECT_EQ(log.countContaining("notes #1.dcm was left out: it gives no slice"), 1u);
    EXPECT_EQ(log.countContaining("palette%20.dcm was left out: its slice has no pixels"), 1u);
}
