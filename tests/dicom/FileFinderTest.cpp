/*
 * Builds temporary folders of real DICOM slices and look-alike files, then checks which ones the
 * finder lists. One test compares the finder's paths with a table of expected outcomes, for a
 * folder and for single files. The other runs the whole series scan over many non-DICOM files and
 * uses the captured log to show that none was tried and dropped.
 */
#include "LogCapture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLDicomFileFinder.h"
#include "VLSeriesScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;

enum class Content { Dicom, Text, Short, MagicOnly };

struct Entry {
    const char *name;
    Content content;
    bool found;
};

void write(const fs::path &folder, const Entry &entry)
{
    const fs::path file = folder / entry.name;
    // An output stream does not create folders, so nested names such as sub/deeper/IM3 need theirs
    // made first.
    fs::create_directories(file.parent_path());
    switch (entry.content) {
    case Content::Dicom: StudySlice{entry.name}.save(folder); break;
    case Content::Text: std::ofstream(file) << std::string(300, 't'); break;
    // The magic word sits at offset 0 of a 4-byte file, so nothing can be read at offset 128.
    case Content::Short: std::ofstream(file) << "DICM"; break;
    case Content::MagicOnly: std::ofstream(file) << std::string(128, '\0') << "DICM"; break;
    }
}

std::vector<fs::path> pathsOf(const std::vector<VLFoundFile> &files)
{
    std::vector<fs::path> paths;
    for (const VLFoundFile &file : files)
        paths.push_back(file.path);
    return paths;
}

} // namespace

TEST(DicomFileFinder, TakesDcmNamesAndDicmMagicAndSkipsHiddenEntries)
{
    const std::vector<Entry> entries = {
        {"IM000001", Content::Dicom, true},          // a CD's name without extension
        {"MR.1.2.840.5", Content::Dicom, true},      // a PACS export's name
        {"sub/deeper/IM3", Content::Dicom, true},
        {"slice.dcm", Content::Text, true},          // the extension alone is enough, as before
        {"fake", Content::MagicOnly, true},          // 132 bytes decide; the scan drops it later
        {"notes.txt", Content::Text, false},
        {"short", Content::Short, false},
        {"upper.DCM", Content::Text, false},
        {".hidden.dcm", Content::Dicom, false},
        {".cache/IM2", Content::Dicom, false},
    };
    TempDir dir;
    std::vector<fs::path> expected;
    for (const Entry &entry : entries) {
        write(dir.path(), entry);
        if (entry.found)
            expected.push_back(dir / entry.name);
    }
    // The vectors are compared element by element, so the finder must also return its paths in
    // sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pathsOf(VLDicomFileFinder::find(dir.path())), expected);
    EXPECT_EQ(pathsOf(VLDicomFileFinder::find(dir / "IM000001")), (std::vector<fs::path>{dir / "IM000001"}));
    // Naming a file directly does not bypass the content check.
    EXPECT_TRUE(VLDicomFileFinder::find(dir / "notes.txt").empty());
}

TEST(DicomFileFinder, TenThousandSmallOtherFilesNeverReachTheParser)
{
    TempDir dir;
    // At 200 bytes each file reaches past offset 132, so its content rules it out, not its length.
    for (int i = 0; i < 10000; ++i)
        std::ofstream(dir / ("IM" + std::to_string(i))) << std::string(200, 'x');
    StudySlice{"IMAGE"}.save(dir.path());
    LogCapture log;
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0].slices.size(), 1u);
    // Not one of them was handed to DCMTK: nothing was left out of the scan.
    EXPECT_EQ(log.countContaining("left out of the series scan"), 0u);
}
