/*
 * Runs the import on real files in a temporary folder: a header, and samples that it names or that
 * the caller chooses. Success gives a record with the sample bytes the volume needs. A refusal
 * gives no record and a single log line, in which the tests look for a fragment of the reason.
 * Tests that look at messages create their LogCapture before calling the import.
 */
#include "LogCapture.h"
#include "TempDir.h"
#include "VLNrrdImport.h"
#include "VLVolumeBuilder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void writeFile(const std::filesystem::path &file, const std::string &bytes)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the import opens it. Binary mode keeps line feeds and sample bytes unchanged on
    // Windows.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Two bytes for each of the 8 samples make the 16 bytes needed. The text ends in a line feed but
// has no blank line, so tests can append further fields to it.
const std::string header2x2x2 = "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 2 2\n"
                                "space directions: (0.8,0,0) (0,0.8,0) (0,0,2.5)\nencoding: raw\n";

// 16 bytes: the samples of a 2 × 2 × 2 volume.
const std::string samples = "0123456789abcdef";

} // namespace

TEST(NrrdImport, ReadsTheDataFileTheHeaderNamesBesideIt)
{
    TempDir dir;
    // Blanks, a percent sign, a hash and accented letters have a special meaning in URLs or format
    // strings, so the path must reach the file system unaltered.
    const std::filesystem::path folder = dir / "scan 50% #2 \xC3\xA9t\xC3\xA9";
    std::filesystem::create_directories(folder);
    writeFile(folder / "head.nrrd", header2x2x2 + "data file: vol.raw\n");
    writeFile(folder / "vol.raw", samples);
    // No data file is chosen, so "vol.raw" has to be looked up in the folder of the header and not
    // in the working directory.
    const std::optional<NRRDfmt> record = VLNrrdImport::import(folder / "head.nrrd", std::nullopt);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->data);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(record->data->data()), record->data->size()), samples);
    EXPECT_EQ(record->dataFile, "vol.raw");

    VLData volume;
    VLVolumeBuilder::applyNrrd(*record, volume);
    EXPECT_EQ(volume.data(), record->data) << "shared, not copied";
    EXPECT_EQ(volume.width(), 2u);
    EXPECT_EQ(volume.height(), 2u);
    EXPECT_EQ(volume.depth(), 2u);
    EXPECT_EQ(volume.cellspaceX(), 0.8);
    EXPECT_EQ(volume.cellspaceY(), 0.8);
    EXPECT_EQ(volume.cellspaceZ(), 2.5);
}

TEST(NrrdImport, AcceptsAChosenDataFileAndALongerOne)
{
    TempDir dir;
    // The named file does not exist, so the import can only succeed if the chosen file takes its
    // place.
    writeFile(dir / "head.nrrd", header2x2x2 + "data file: missing.raw\n");
    writeFile(dir / "other.raw", samples + "trailing bytes");
    const std::optional<NRRDfmt> record = VLNrrdImport::import(dir / "head.nrrd", dir / "other.raw");
    ASSERT_TRUE(record);
    // Only the bytes the volume needs are read.
    EXPECT_EQ(record->data->size(), samples.size());
}

TEST(NrrdImport, RefusesWithOneLineAndNoRecord)
{
    // The rows about bad header text come with a full 16-byte data file, so that the header alone
    // is the cause. In the row with no data file chosen or named, data.raw does exist: it must not
    // be picked up just because it lies beside the header.
    const struct {
        const char *label;
        std::string header;
        std::string data; // written as data.raw when not empty
        bool chooseData;  // give data.raw explicitly
        const char *logged;
    } cases[] = {
        {"data file one byte short", header2x2x2, samples.substr(1), true, "holds 15 bytes, 16 are needed"},
        {"no data file chosen or named", header2x2x2, samples, false, "no data file was chosen"},
        {"named data file missing", header2x2x2 + "data file: gone.raw\n", "", false, "gone.raw cannot be read"},
        {"sizes with two numbers", "sizes: 2 2\nencoding: raw\n", samples, true, "fewer than three numbers"},
        {"a size of 0", "sizes: 2 0 2\n", samples, true, "one of its sizes is 0"},
        {"sizes too large", "sizes: -1 -1 -1\n", samples, true, "its sizes are too large"},
        {"two space directions", "sizes: 2 2 2\nspace directions: (1,0,0) (0,1,0)\n", samples, true,
         "fewer than three vectors"},
        {"a header that is not UTF-8", header2x2x2 + "# \xFF\xFF\xFF\n", samples, true, "its header is not UTF-8 text"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        writeFile(dir / "head.nrrd", c.header);
        if (!c.data.empty())
            writeFile(dir / "data.raw", c.data);
        LogCapture log;
        const auto chosen = c.chooseData ? std::optional<std::filesystem::path>(dir / "data.raw") : std::nullopt;
        EXPECT_FALSE(VLNrrdImport::import(dir / "head.nrrd", chosen)) << c.label;
        // Checked with ASSERT because the next line reads the first entry. A count of one also
        // shows that a refusal is not reported twice.
        ASSERT_EQ(log.lines().size(), 1u) << c.label;
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << c.label << ": " << log.lines()[0];
    }
}

TEST(NrrdImport, AChosenDataFileWinsOverAttachedSamples)
{
    TempDir dir;
    // The added line feed makes a blank line, which ends the header. What follows it must not be
    // read as header text: the \xFF bytes would make the header invalid UTF-8, and the second
    // sizes line would overwrite 2 2 2.
    writeFile(dir / "head.nrrd", header2x2x2 + "\n\xFF\xFF\xFF\nsizes: 9 9 9\n");
    writeFile(dir / "data.raw", samples);
    const std::optional<NRRDfmt> record = VLNrrdImport::import(dir / "head.nrrd", dir / "data.raw");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->width, 2u);
    EXPECT_EQ(record->cellspaceZ, 2.5f);
}

TEST(NrrdImport, AHeaderFileThatGivesNoHeaderHasItsOwnMessage)
{
    // The first 14 characters, maxHeaderBytes - 15 blanks and a line feed add up to exactly
    // maxHeaderBytes. The filler sits on a comment line, so it adds length but no field.
    const std::string exactlyTheLimit = [] {
        std::string text = "sizes: 2 2 2\n#";
        text.append(VLNrrdImport::maxHeaderBytes - text.size() - 1, ' ');
        return text + "\n";
    }();
    // The limit counts the header and not the file: a header of exactly the limit passes whether a
    // blank line with samples or the end of the file follows, and one more byte is refused.
    const struct {
        const char *label;
        std::optional<std::string> header; // nothing: no file
        const char *logged;                // nullptr: accepted
    } cases[] = {
        {"missing", std::nullopt, "it cannot be read (No such file or directory)"},
        {"empty", "", "the file is empty"},
        {"a blank first line", "\nsizes: 2 2 2\n", "its first line is blank, so its header is empty"},
        {"no blank line within 1 MiB", "sizes: 2 2 2\n" + std::string(VLNrrdImport::maxHeaderBytes, '#'),
         "its header is longer than 1 MiB"},
        {"a header of exactly 1 MiB", exactlyTheLimit + "\r\n" + std::string(100, '#'), nullptr},
        {"a file of exactly 1 MiB without a blank line", exactlyTheLimit, nullptr},
        {"one byte over", exactlyTheLimit + "#", "its header is longer than 1 MiB"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        if (c.header)
            writeFile(dir / "head.nrrd", *c.header);
        LogCapture log;
        const std::optional<NRRDfmt> record = VLNrrdImport::readHeader(dir / "head.nrrd");
        EXPECT_EQ(record.has_value(), c.logged == nullptr) << c.label;
        if (!c.logged)
            continue;
        ASSERT_EQ(log.lines().size(), 1u) << c.label;
        // The search text includes the words before the reason, so the reason has to follow them
        // directly.
        EXPECT_NE(log.lines()[0].find(std::string("was not imported: ") + c.logged), std::string::npos)
            << c.label << ": " << log.lines()[0];
    }
}

// Reading the header already replaces the spacings, with no data file present. The header stays
// accepted, and one line names all three axes instead of one line for each.
TEST(NrrdImport, AnUnusableSpacingIsReplacedWithOneLine)
{
    TempDir dir;
    writeFile(dir / "head.nrrd", "sizes: 2 2 2\nspace directions: (0,0,0) (0,-0,0) (0,0,1e39)\n");
    LogCapture log;
    const std::optional<NRRDfmt> record = VLNrrdImport::readHeader(dir / "head.nrrd");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cellspaceX, 1.0f);
    EXPECT_EQ(record->cellspaceY, 1.0f);
    EXPECT_EQ(record->cellspaceZ, 1.0f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("(x 0, y 0, z 1e+39); 1.0 is used instead"), std::string::npos) << log.lines()[0];
}
