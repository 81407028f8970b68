/*
 * Runs vlview --deidentify on small series written to a temporary folder, then checks the exit
 * status, the printed counts and the files left on disk. To show that the image survives, source
 * and copies both go through --export-raw and their results are compared. The other tests cover
 * refused or failing input, including images marked as having burned-in annotation.
 */
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VlviewProcess.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// A series of slices in position order whose files are named backwards, so
// the loader must order them itself; patient names on every one.
fs::path writeNamedSeries(const fs::path &folder, int count)
{
    for (int i = 1; i <= count; ++i) {
        // With a count of 6, position 1 goes into im6.dcm and position 6 into im1.dcm. The last
        // argument differs from slice to slice, 501, 502 and so on.
        SliceFile slice{"im" + std::to_string(count + 1 - i) + ".dcm", std::to_string(i), 3, 4,
                        static_cast<uint16_t>(500 + i)};
        slice.texts[DCM_PatientName] = "Doe^John";
        slice.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.99.1";
        // One study UID and one series UID for all slices, which the test relies on when it
        // expects a count of 1 for each.
        slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.99.2";
        slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(i * 2);
        slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
        slice.save(folder);
    }
    return folder;
}

// The export line without the file names, counts and times that differ between a source and its copy.
std::string volumeOf(const std::string &line)
{
    const size_t files = line.find(",\"files\":");
    // If the key is absent, find returns npos and the whole line is kept.
    return line.substr(0, files);
}

// Returns the key together with its value: for "files" in {"files":6,"skipped":1} the result is
// "files":6 with its quotes. The value ends at the first comma or closing brace, so this suits
// plain numbers, not lists or text containing commas. A missing key gives an empty string.
std::string field(const std::string &line, const std::string &key)
{
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? "" : line.substr(at, line.find_first_of(",}", at) - at);
}

} // namespace

TEST(DeidentifyCommand, CopiesLoadAsTheSameSeriesWithoutTheName)
{
    TempDir dir;
    const fs::path source = writeNamedSeries(dir / "src", 6);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // vlview starts.
    std::ofstream(source / "notes.txt") << "John Doe";
    const VlviewRun run = runVlview({"--deidentify", q(dir / "out"), q(source)});
    EXPECT_EQ(run.status, 1) << run.err; // notes.txt was skipped
    EXPECT_EQ(field(run.out, "files"), "\"files\":6");
    EXPECT_EQ(field(run.out, "skipped"), "\"skipped\":1");
    EXPECT_EQ(field(run.out, "studies"), "\"studies\":1");
    EXPECT_EQ(field(run.out, "series"), "\"series\":1");
    // The duration varies from run to run, so only its presence is checked.
    EXPECT_NE(run.out.find("\"seconds\":"), std::string::npos);
    EXPECT_NE(run.err.find("notes.txt: not a DICOM file"), std::string::npos) << run.err;
    EXPECT_EQ(contents(dir / "out" / "im1.dcm").find("Doe^John"), std::string::npos);

    const VlviewRun original = runVlview({"--export-raw", q(dir / "a.raw"), q(source)});
    const VlviewRun copy = runVlview({"--export-raw", q(dir / "b.raw"), q(dir / "out")});
    ASSERT_EQ(copy.status, 0) << copy.err;
    // The descriptions must agree up to the file list, and the raw output byte for byte. The
    // comparison thus covers slice order and pixel values as well as the reported volume.
    EXPECT_EQ(volumeOf(copy.out), volumeOf(original.out));
    EXPECT_EQ(contents(dir / "b.raw"), contents(dir / "a.raw"));
}

TEST(DeidentifyCommand, ExitStatusesForBadInput)
{
    TempDir dir;
    const fs::path source = writeNamedSeries(dir / "src", 2);
    // A regular file, used below as the parent of an output folder so that creating that folder
    // must fail.
    std::ofstream(dir / "plain") << "x";
    fs::create_directories(dir / "empty");
    struct Case {
        QStringList arguments;
        int status;
        const char *message;
    };
    // Status 2 is for a command line refused as such, which includes an output folder inside the
    // source. Status 1 is for work that fails on what is found on disk. The last case passes a
    // single file instead of a folder and succeeds.
    const Case cases[] = {
        {{"--deidentify", q(dir / "out")}, 2, "needs OUTDIR and PATH"},
        {{"--deidentify", q(dir / "out"), q(source), "--bogus"}, 2, "unknown option"},
        {{"--deidentify", q(source / "copies"), q(source)}, 2, "inside the source folder"},
        {{"--deidentify", q(dir / "plain" / "out"), q(source)}, 1, "cannot be created"},
        {{"--deidentify", q(dir / "out"), q(dir / "missing")}, 1, "does not exist"},
        {{"--deidentify", q(dir / "out"), q(dir / "empty")}, 1, "no DICOM file"},
        {{"--deidentify", q(dir / "single"), q(source / "im1.dcm")}, 0, ""},
    };
    for (const Case &c : cases) {
        const VlviewRun run = runVlview(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString() << "\n" << run.err;
        // An empty message is found in any text, so the successful case passes this check whatever
        // was printed.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A single file keeps its name in the output folder. The two checks after it make sure that
    // the refused runs left no folder behind.
    EXPECT_TRUE(fs::exists(dir / "single" / "im1.dcm"));
    EXPECT_FALSE(fs::exists(source / "copies"));
    EXPECT_FALSE(fs::exists(dir / "plain" / "out"));
}

TEST(DeidentifyCommand, BurnedInAnnotationNeedsItsOption)
{
    TempDir dir;
    SliceFile slice{"burned.dcm", "1", 3, 4, 7};
    slice.texts[DCM_BurnedInAnnotation] = "YES";
    slice.save(dir / "src");
    // The run without the option comes first, so that the missing file can be checked before the
    // second run writes to the same folder.
    const VlviewRun refused = runVlview({"--deidentify", q(dir / "out"), q(dir / "src")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Burned In Annotation"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "burned.dcm"));
    const VlviewRun allowed = runVlview({"--deidentify", q(dir / "out"), "--allow-burned-in", q(dir / "src")});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_TRUE(fs::exists(dir / "out" / "burned.dcm"));
}
