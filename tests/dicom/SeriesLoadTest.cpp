/*
 * Loads lists of DICOM files into a volume and checks which files become slices, in what order and
 * with what spacing. The usual path is to write small files whose pixel value names their place in
 * the list, load them with loadFileList, and read the values back from the volume or the slice
 * records to recover the order. A LogCapture made before loading shows that files left out,
 * renumbering and block reads are reported the expected number of times.
 */
#include "FileListLoad.h"
#include "LogCapture.h"
#include "SeriesFixture.h"
#include "TempDir.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The value each slice of the volume holds, in its order.
std::vector<uint16_t> sliceValues(const VLData &volume)
{
    // The volume must hold at least one slice, or this divides by zero. One word per slice is
    // enough, since a slice is written with a single value.
    const size_t sliceBytes = volume.data()->size() / volume.depth();
    std::vector<uint16_t> values;
    for (size_t z = 0; z < volume.depth(); ++z)
        values.push_back(wordsOf(volume.data()->data() + z * sliceBytes, 2)[0]);
    return values;
}

// Writes the slices as s0.dcm, s1.dcm, … with the value i + 1, so a slice
// shows which file it came from; returns the files in that order.
std::vector<std::filesystem::path> writeSlices(const TempDir &dir, std::vector<SliceFile> slices)
{
    // Name and value are overwritten here, so the tables leave the name empty. The slices are
    // taken by value, which keeps the caller's table unchanged.
    std::vector<std::filesystem::path> files;
    for (size_t i = 0; i < slices.size(); ++i) {
        slices[i].name = "s" + std::to_string(i) + ".dcm";
        slices[i].value = static_cast<uint16_t>(i + 1);
        slices[i].save(dir.path());
        files.push_back(dir / slices[i].name);
    }
    return files;
}

// The file index behind each slice of the volume, from the slices' values.
std::vector<size_t> filesInOrder(const VLStackLoad::Loaded &loaded)
{
    // Without a volume the list stays empty, so a failed load shows up as a wrong order rather
    // than a null dereference. A slice value of 0 would wrap round to a huge index and also fail
    // the comparison.
    std::vector<size_t> files;
    if (loaded.volume)
        for (const uint16_t value : sliceValues(*loaded.volume))
            files.push_back(value - 1u);
    return files;
}

} // namespace

TEST(FileListSeries, ASingleFileIsSliceOneWhateverItsInstanceNumber)
{
    TempDir dir;
    SliceFile{"only.dcm", "7", 4, 4, 9}.save(dir.path());
    LogCapture log;
    const VLStackLoad::Loaded loaded = loadFileList({dir / "only.dcm"});
    ASSERT_TRUE(loaded.volume);
    EXPECT_EQ(loaded.dictionary->count(), 1u);
    // The dictionary key is the slice's place in the volume, while the record keeps the number its
    // file states: key "1" leads to instance number "7".
    ASSERT_TRUE(loaded.dictionary->objectForKey("1"));
    EXPECT_EQ(loaded.dictionary->objectForKey("1")->instanceNumber(), "7");
    EXPECT_EQ(loaded.slices, 1u);
    EXPECT_FLOAT_EQ(loaded.volume->cellspaceZ(), 1.0f) << "a lone slice is 1 mm deep";
    EXPECT_EQ(log.countContaining("renumbered"), 0u);
}

TEST(FileListSeries, SixteenOrMoreFilesAreReadInSeventeenBlocksEachLoggedOnce)
{
    // 15 and 16 files lie on either side of the switch to block reading; 33 is not a multiple of
    // 16, so the files cannot be shared out evenly.
    const struct {
        size_t files;
        bool blocks;
    } cases[] = {{2, false}, {15, false}, {16, true}, {33, true}};
    for (const auto &c : cases) {
        TempDir dir;
        const std::vector<std::filesystem::path> files = writeSeries(dir.path(), c.files);
        VLLoadProgress progress;
        LogCapture log;
        const VLStackLoad::Loaded loaded = loadFileList(files, &progress);
        ASSERT_TRUE(loaded.volume) << c.files;
        EXPECT_EQ(loaded.slices, c.files);
        EXPECT_EQ(loaded.skipped, 0u);
        EXPECT_EQ(progress.read.load(), c.files);
        // File i holds i + 1, so a block that put its slices in the wrong place or lost one would
        // break this sequence.
        std::vector<uint16_t> expected(c.files);
        for (size_t i = 0; i < c.files; ++i)
            expected[i] = static_cast<uint16_t>(i + 1);
        EXPECT_EQ(sliceValues(*loaded.volume), expected) << c.files;
        // Blocks 0 to 15 and the one called "last" make seventeen. The last one must log its end
        // even with 16 files, and below 16 files none of these lines may appear.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(log.count("file reading " + std::to_string(k) + " finished"), c.blocks ? 1u : 0u)
                << c.files << " block " << k;
        EXPECT_EQ(log.count("file reading last finished"), c.blocks ? 1u : 0u) << c.files;
        EXPECT_EQ(log.countContaining("Read "), 0u) << "a file list has no series and stack to name";
    }
}

TEST(FileListSeries, ALaterFileWinsASharedInstanceNumber)
{
    // 6 files stay below the 16 that start block reading and 40 exceed it, so the rule is checked
    // for both ways of reading.
    const struct {
        size_t files;
        size_t numbers;
    } cases[] = {{6, 3}, {40, 20}};
    for (const auto &c : cases) {
        TempDir dir;
        std::vector<SliceFile> slices;
        // With 6 files and 3 numbers the instance numbers run 1, 2, 3, 1, 2, 3.
        for (size_t i = 0; i < c.files; ++i)
            slices.push_back({"", std::to_string(i % c.numbers + 1), 2, 2});
        const std::vector<std::filesystem::path> files = writeSlices(dir, slices);
        LogCapture log;
        const VLStackLoad::Loaded loaded = loadFileList(files);
        ASSERT_EQ(loaded.slices, c.numbers) << c.files;
        std::vector<size_t> expected;
        // The winners are the last files of the list: for 6 files and 3 numbers, 0 + 6 - 3 = 3,
        // then 4 and 5.
        for (size_t number = 0; number < c.numbers; ++number)
            expected.push_back(number + c.files - c.numbers);
        EXPECT_EQ(filesInOrder(loaded), expected) << c.files;
        EXPECT_EQ(log.countContaining("was left out: a later file has the same instance number"), c.files - c.numbers);
        // The losers are the files at the front of the list, and each must be named exactly once.
        for (size_t i = 0; i < c.files - c.numbers; ++i)
            EXPECT_EQ(log.countContaining("The file " + files[i].string() + " was left out"), 1u) << c.files;
    }
}

TEST(FileListSeries, SlicesFollowTheirInstanceNumbers)
{
    // Numbers are compared as numbers: 10, 9, 11 gives files 1, 0, 2, where text order would put
    // "10" and "11" before "9". For the same reason "07" and "7" are one number, so file 1
    // replaces file 0, and after "3" the order is 2, 1.
    const struct {
        const char *label;
        std::vector<std::string> instances; // in file-list order
        std::vector<size_t> order;          // file indices of slices 1 … N
        // True when the numbers are not exactly 1 to N. Files that merely arrive in another order,
        // such as 3, 1, 2, need no renumbering.
        bool renumbered;
    } cases[] = {
        {"already 1 to N", {"1", "2", "3"}, {0, 1, 2}, false},
        {"1 to N in another file order", {"3", "1", "2"}, {1, 2, 0}, false},
        {"gaps", {"2", "4", "9"}, {0, 1, 2}, true},
        {"another start", {"7", "5", "6"}, {1, 2, 0}, true},
        {"padded text", {"07", "8", "1"}, {2, 0, 1}, true},
        {"numeric 10 after 9", {"10", "9", "11"}, {1, 0, 2}, true},
        {"non-numeric after numeric, in file order", {"b", "2", "a", "1"}, {3, 1, 0, 2}, true},
        {"the same number spelt twice: the later file", {"07", "7", "3"}, {2, 1}, true},
        {"negative and zero", {"1", "0", "-1"}, {2, 1, 0}, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::vector<SliceFile> slices;
        for (const std::string &instance : c.instances)
            slices.push_back({"", instance});
        const std::vector<std::filesystem::path> files = writeSlices(dir, slices);
        LogCapture log;
        const VLStackLoad::Loaded loaded = loadFileList(files);
        EXPECT_EQ(filesInOrder(loaded), c.order) << c.label;
        EXPECT_EQ(log.countContaining("The series was renumbered 1 to"), c.renumbered ? 1u : 0u) << c.label;
    }
}

TEST(FileListSeries, SlicesThatDifferFromTheFirstAreLeftOut)
{
    // The reference is the first slice by instance number, not the first file. In the last case
    // file 1, with number 4, sets the size to 4 x 4, and file 0, with number 9 and size 2 x 2, is
    // left out.
    const SliceFile grey{"", "1", 4, 4};
    const struct {
        const char *label;
        std::vector<SliceFile> slices;
        std::vector<size_t> order;
        size_t leftOutFile;
    } cases[] = {
        {"other width", {grey, {"", "2", 4, 6}, {"", "3", 4, 4}}, {0, 2}, 1},
        {"other height", {grey, {"", "2", 4, 4}, {"", "3", 5, 4}}, {0, 1}, 2},
        {"colour in a grey series", {{"", "2", 4, 4}, {"", "3", 4, 4, 0, "RGB"}, grey}, {2, 0}, 1},
        {"grey in a colour series", {{"", "1", 4, 4, 0, "RGB"}, {"", "2", 4, 4, 0, "RGB"}, {"", "3"}}, {0, 1}, 2},
        {"the first in order decides", {{"", "9", 2, 2}, {"", "4", 4, 4}, {"", "5", 4, 4}}, {1, 2}, 0},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const std::vector<std::filesystem::path> files = writeSlices(dir, c.slices);
        LogCapture log;
        const VLStackLoad::Loaded loaded = loadFileList(files);
        EXPECT_EQ(loaded.skipped, 1u) << c.label;
        // Colour slices show their blue sample: the low byte of the first word.
        std::vector<size_t> order;
        // Slice numbers start at 1. The records are read bytewise instead of through sliceValues,
        // because a 16-bit word of a colour slice takes in a second sample; the values here are at
        // most 3, so one byte holds them.
        for (size_t number = 1; number <= loaded.slices; ++number)
            order.push_back(loaded.dictionary->objectForNumber(number)->data()->data()[0] - 1u);
        EXPECT_EQ(order, c.order) << c.label;
        // This line proves that the right file is named, the next that no other file was dropped
        // with it.
        EXPECT_EQ(log.countContaining("The file " + files[c.leftOutFile].string() + " was left out"), 1u) << c.label;
        EXPECT_EQ(log.countContaining("was left out"), 1u) << c.label;
    }
}

TEST(FileListSeries, FilesWithoutAUsableSliceAreLeftOutWithOneLineEach)
{
    TempDir dir;
    std::ofstream(dir / "text.dcm") << "not DICOM";
    SliceFile{"palette.dcm", "1", 2, 2, 0, "PALETTE COLOR"}.save(dir.path());
    // No instance number is written at all, which must not count as a fault.
    SliceFile{"good.dcm", std::nullopt, 2, 2}.save(dir.path());
    const struct {
        const char *file;
        const char *reason;
    } cases[] = {
        {"text.dcm", "it gives no slice"},
        {"palette.dcm", "its slice has no pixels (photometric interpretation PALETTE COLOR)"},
        {"good.dcm", nullptr},
    };
    for (const auto &c : cases) {
        LogCapture log;
        // The good file comes along so that a volume can still be made. In the last case it is
        // listed twice and gives two slices: files without an instance number are not taken to
        // share one.
        const VLStackLoad::Loaded loaded = loadFileList({dir / c.file, dir / "good.dcm"});
        EXPECT_EQ(log.countContaining("was left out"), c.reason ? 1u : 0u) << c.file;
        if (c.reason) {
            EXPECT_EQ(log.countContaining(c.reason), 1u) << c.file;
        }
        EXPECT_EQ(loaded.slices, c.reason ? 1u : 2u) << c.file;
    }
}

TEST(FileListSeries, NothingUsableGivesNoVolumeAndOneLine)
{
    TempDir dir;
    std::ofstream(dir / "a.dcm") << "text";
    std::ofstream(dir / "b.dcm") << "text";
    LogCapture log;
    const VLStackLoad::Loaded loaded = loadFileList({dir / "a.dcm", dir / "b.dcm"});
    EXPECT_FALSE(loaded.volume);
    // Tells a list with nothing usable apart from a load that ran out of memory, which would also
    // leave no volume.
    EXPECT_FALSE(loaded.outOfMemory);
    EXPECT_EQ(loaded.skipped, 2u);
    EXPECT_EQ(log.count("None of the 2 DICOM files gave a slice; the current volume stays."), 1u);
}

TEST(FileListSeries, TheVolumeTakesTheSpacingItsFirstSliceStates)
{
    TempDir dir;
    std::vector<SliceFile> slices;
    // The second file comes first in slice order; both state the same geometry, so the expected
    // numbers hold whichever is read first.
    for (const char *instance : {"2", "1"}) {
        SliceFile slice{"", instance, 3, 4};
        // Pixel Spacing gives the distance between rows first, then between columns, so 0.5
        // becomes the Y spacing and 0.25 the X spacing. Likewise 3 rows and 4 columns give a
        // height of 3 and a width of 4.
        slice.texts[DCM_PixelSpacing] = "0.5\\0.25";
        slice.texts[DCM_SpacingBetweenSlices] = "1.5";
        // A non-axial orientation makes the direction check below meaningful: had the loader used
        // it, the direction should differ from that of an empty VLData.
        slice.texts[DCM_ImageOrientationPatient] = "0\\1\\0\\0\\0\\-1";
        slices.push_back(slice);
    }
    const VLStackLoad::Loaded loaded = loadFileList(writeSlices(dir, slices));
    ASSERT_TRUE(loaded.volume);
    EXPECT_EQ(loaded.volume->width(), 4u);
    EXPECT_EQ(loaded.volume->height(), 3u);
    EXPECT_FLOAT_EQ(loaded.volume->cellspaceX(), 0.25f);
    EXPECT_FLOAT_EQ(loaded.volume->cellspaceY(), 0.5f);
    EXPECT_FLOAT_EQ(loaded.volume->cellspaceZ(), 1.5f);
    EXPECT_EQ(loaded.volume->direction(), VLData().direction()) << "a file list has no place in space";
    EXPECT_EQ(loaded.volume->origin(), VLData().origin());
}
