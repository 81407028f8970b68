/*
 * Saves small synthetic slices to a temporary folder, reads them through VLSliceReader into a
 * VLSliceDictionary and checks what VLSeriesNormaliser::normalise makes of it. The pixel value of
 * a slice is its file index plus one, so the dictionary can be turned back into a list of file
 * indices and compared with the expected order. Outcome flags and log lines are checked along with
 * the order. The last test stops at the reader and checks which files it refuses, and with what
 * reason.
 */
#include "LogCapture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLSeriesNormaliser.h"
#include "VLSliceReader.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Writes the slices and files them as a load would: file index = position.
// Slice i holds the value i + 1, so a record shows which file it came from.
std::shared_ptr<VLSliceDictionary> fileSlices(const TempDir &dir, std::vector<SliceFile> slices)
{
    // The list is taken by value, so names and pixel values can be filled in here while the tables
    // of cases stay const and leave both blank.
    auto dictionary = std::make_shared<VLSliceDictionary>();
    for (size_t i = 0; i < slices.size(); ++i) {
        slices[i].name = "s" + std::to_string(i) + ".dcm";
        slices[i].value = static_cast<uint16_t>(i + 1);
        slices[i].save(dir.path());
        // The outcome is not looked at here: a slice the reader refused would show up in the
        // callers as a wrong order.
        VLSliceReader::readInto(*dictionary, dir / slices[i].name, i);
    }
    return dictionary;
}

// The low byte of the first sample: the value for grey slices, blue for colour ones.
size_t firstByte(const VLDicomFile &record) { return record.data()->data()[0]; }

// The file index of the slice under each key "1" … "N".
std::vector<size_t> filesInKeyOrder(const VLSliceDictionary &dictionary)
{
    std::vector<size_t> files;
    for (size_t number = 1; number <= dictionary.count(); ++number) {
        const auto record = dictionary.objectForNumber(number);
        // A hole in the keys gives an empty list, which matches no expected order, so keys that do
        // not run from "1" to "N" fail the comparison.
        if (!record)
            return {};
        // Undoes the offset of fileSlices: value 1 is file 0.
        files.push_back(firstByte(*record) - 1u);
    }
    return files;
}

} // namespace

// Keys that already cover "1" to "N" stay as they are, whatever the file order. Otherwise the
// slices are sorted by the number in the text: "07", "8", "1" count as 7, 8 and 1, so files 2, 0,
// 1 come under "1", "2", "3". Texts that are no number follow the numeric ones, and equal numbers
// such as "07" and "7" keep their file order.
TEST(SeriesNormaliser, RenumbersSeriesThatAreNotOneToN)
{
    const struct {
        const char *label;
        std::vector<std::string> instances; // in file-list order
        std::vector<size_t> order;          // file indices under "1" … "N"
        bool renumbered;
    } cases[] = {
        {"already 1 to N", {"1", "2", "3"}, {0, 1, 2}, false},
        {"1 to N in another file order", {"3", "1", "2"}, {1, 2, 0}, false},
        {"gaps", {"2", "4", "9"}, {0, 1, 2}, true},
        {"another start", {"7", "5", "6"}, {1, 2, 0}, true},
        {"padded text", {"07", "8", "1"}, {2, 0, 1}, true},
        {"numeric 10 after 9", {"10", "9", "11"}, {1, 0, 2}, true},
        {"non-numeric after numeric, in file order", {"b", "2", "a", "1"}, {3, 1, 0, 2}, true},
        {"ties in file order", {"07", "7", "3"}, {2, 0, 1}, true},
        {"negative and zero", {"1", "0", "-1"}, {2, 1, 0}, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::vector<SliceFile> slices;
        for (const std::string &instance : c.instances)
            slices.push_back({"", instance});
        const auto dictionary = fileSlices(dir, slices);
        // Capturing starts after the files are read, so the counts below cover the lines of
        // normalise alone.
        LogCapture log;
        const VLSeriesNormaliser::Outcome outcome = VLSeriesNormaliser::normalise(*dictionary);
        EXPECT_EQ(filesInKeyOrder(*dictionary), c.order) << c.label;
        EXPECT_EQ(outcome.renumbered, c.renumbered) << c.label;
        EXPECT_EQ(outcome.leftOut, 0u) << c.label;
        EXPECT_EQ(log.countContaining("The series was renumbered 1 to"), c.renumbered ? 1u : 0u) << c.label;
    }
}

// The slice that comes first in number order sets the size and colour the others must match, not
// the first file of the list. With instances 9, 4, 5 the reference is file 1, so the 2 by 2 file 0
// goes. Renumbering is reported if the remaining keys have a gap: losing "2" of 1 to 3 leaves one,
// losing "3" does not.
TEST(SeriesNormaliser, LeavesOutSlicesThatDifferFromTheFirst)
{
    const SliceFile grey{"", "1", 4, 4};
    const struct {
        const char *label;
        std::vector<SliceFile> slices;
        std::vector<size_t> order;
        // Index into slices, from which the expected log line gets its file name.
        size_t leftOutFile;
        bool renumbered;
    } cases[] = {
        {"other width", {grey, {"", "2", 4, 6}, {"", "3", 4, 4}}, {0, 2}, 1, true},
        {"other height", {grey, {"", "2", 4, 4}, {"", "3", 5, 4}}, {0, 1}, 2, false},
        {"colour in a grey series", {{"", "2", 4, 4}, {"", "3", 4, 4, 0, "RGB"}, grey}, {2, 0}, 1, false},
        {"grey in a colour series", {{"", "1", 4, 4, 0, "RGB"}, {"", "2", 4, 4, 0, "RGB"}, {"", "3"}}, {0, 1}, 2, false},
        {"the first after renumbering decides", {{"", "9", 2, 2}, {"", "4", 4, 4}, {"", "5", 4, 4}}, {1, 2}, 0, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const auto dictionary = fileSlices(dir, c.slices);
        LogCapture log;
        const VLSeriesNormaliser::Outcome outcome = VLSeriesNormaliser::normalise(*dictionary);
        EXPECT_EQ(filesInKeyOrder(*dictionary), c.order) << c.label;
        EXPECT_EQ(outcome.leftOut, 1u) << c.label;
        EXPECT_EQ(outcome.renumbered, c.renumbered) << c.label;
        // Must follow the naming in fileSlices, "s" plus index plus ".dcm".
        const std::string leftOut = "The file " + (dir / ("s" + std::to_string(c.leftOutFile) + ".dcm")).string() +
                                    " was left out: its slice is";
        // The two counts together show that the expected file is reported once and that no other
        // file is.
        EXPECT_EQ(log.countContaining(leftOut), 1u) << c.label;
        EXPECT_EQ(log.countContaining("was left out"), 1u) << c.label;
    }
}

// The byte E9 is a Latin-1 letter, but in UTF-8 it opens a sequence that needs further bytes, so
// alone it is invalid. A missing instance number, in contrast, is accepted.
TEST(SliceReader, FilesWithoutAUsableSliceAreLeftOutWithOneLineEach)
{
    TempDir dir;
    std::ofstream(dir / "text.dcm") << "not DICOM";
    SliceFile{"palette.dcm", "1", 2, 2, 0, "PALETTE COLOR"}.save(dir.path());
    SliceFile{"latin1.dcm", "\xE9", 2, 2}.save(dir.path());
    SliceFile{"good.dcm", std::nullopt, 2, 2}.save(dir.path());
    using Outcome = VLSliceReader::Outcome;
    const struct {
        const char *file;
        Outcome outcome;
        const char *reason;
    } cases[] = {
        {"text.dcm", Outcome::NoRecord, "it gives no slice"},
        {"palette.dcm", Outcome::NoPixels, "its slice has no pixels (photometric interpretation PALETTE COLOR)"},
        {"latin1.dcm", Outcome::NoInstanceNumber, "its instance number is not valid UTF-8"},
        {"good.dcm", Outcome::Filed, nullptr},
    };
    // Shared by all cases, so that the count at the end shows that the refused files left nothing
    // behind.
    VLSliceDictionary dictionary;
    for (const auto &c : cases) {
        LogCapture log;
        // The same file index will do for all four, as one slice at most should be filed and no
        // key is shared.
        EXPECT_EQ(VLSliceReader::readInto(dictionary, dir / c.file, 0), c.outcome) << c.file;
        EXPECT_EQ(log.countContaining("was left out"), c.reason ? 1u : 0u) << c.file;
        // The filed slice has no reason text to look for.
        if (c.reason) {
            EXPECT_EQ(log.countContaining(c.reason), 1u) << c.file;
        }
    }
    ASSERT_EQ(dictionary.count(), 1u);
    EXPECT_TRUE(dictionary.objectForKey("1")) << "no Instance Number files under the text 1";
}
