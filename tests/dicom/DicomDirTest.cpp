/*
 * Builds a small disc folder with a DICOMDIR and checks which files the finder returns for it. A
 * readable DICOMDIR decides the list, so unlisted files stay out; an unreadable one makes the
 * finder scan the folder. References that leave the folder or name missing files are dropped one
 * by one with a log line, and the others are kept.
 */
#include "LogCapture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLDicomFileFinder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string seriesA = "1.2.826.0.1.3680043.2.1125.1.1";
const std::string seriesB = "1.2.826.0.1.3680043.2.1125.1.2";

// cd/SUB1/IM1..3 (series A) and cd/SUB2/IM1..2 (series B) listed in
// cd/DICOMDIR, plus a file the DICOMDIR does not list and one outside cd.
struct Disc {
    // The folder must be declared before root, which is built from it.
    TempDir dir;
    fs::path root = dir / "cd";

    Disc()
    {
        for (const StudySlice &slice : axialSeries("SUB1/IM", seriesA, 3, 1.0))
            slice.save(root);
        for (const StudySlice &slice : axialSeries("SUB2/IM", seriesB, 2, 1.0))
            slice.save(root);
        writeDicomDir(root, {"SUB1/IM1", "SUB1/IM2", "SUB1/IM3", "SUB2/IM1", "SUB2/IM2"});
        // This file lies inside the disc but is not listed, so it turns up only when the folder is
        // scanned. The next one lies beside the disc and must not be found either way.
        StudySlice{"STRAY/IM9"}.save(root);
        StudySlice{"OUTSIDE"}.save(dir.path());
    }
};

std::vector<std::string> describe(const std::vector<VLFoundFile> &files, const fs::path &root)
{
    std::vector<std::string> lines;
    for (const VLFoundFile &file : files)
        lines.push_back(fs::relative(file.path, root).string() + " " + file.seriesUID.substr(seriesA.size() - 1));
    return lines;
}

} // namespace

TEST(DicomDir, ListsTheReferencedFilesWithTheirSeries)
{
    Disc disc;
    const std::vector<std::string> expected = {"SUB1/IM1 1", "SUB1/IM2 1", "SUB1/IM3 1", "SUB2/IM1 2", "SUB2/IM2 2"};
    EXPECT_EQ(describe(VLDicomFileFinder::find(disc.root), disc.root), expected);
    // Naming the DICOMDIR itself must give the same list as naming its folder.
    EXPECT_EQ(describe(VLDicomFileFinder::find(disc.root / "DICOMDIR"), disc.root), expected);
    for (const VLFoundFile &file : VLDicomFileFinder::find(disc.root))
        EXPECT_EQ(file.studyUID, StudySlice::study);
    // The index is found under its lower-case name too; a fallback scan would show up here as an
    // extra STRAY/IM9 line.
    fs::rename(disc.root / "DICOMDIR", disc.root / "dicomdir");
    EXPECT_EQ(describe(VLDicomFileFinder::find(disc.root), disc.root), expected);
}

TEST(DicomDir, RefusesReferencesOutOfTheTreeAndSkipsMissingFiles)
{
    struct Case {
        const char *reference;
        const char *logged;
    };
    const std::vector<Case> cases = {
        {"..\\OUTSIDE", "leaves the DICOMDIR's folder; refused."},
        {"SUB1\\..\\..\\OUTSIDE", "leaves the DICOMDIR's folder; refused."},
        {"SUB1\\LINK", "leaves the DICOMDIR's folder; refused."}, // a link to ../OUTSIDE
        {"SUB1\\GONE", "names a missing file; skipped."},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.reference);
        // Each case needs its own disc, since the reference is overwritten inside the DICOMDIR.
        Disc disc;
        // The link lies inside the disc but leads out of it, so comparing the reference text alone
        // would let it pass.
        fs::create_symlink(disc.dir / "OUTSIDE", disc.root / "SUB1/LINK");
        // Only the last of the five references is replaced, so the four before it must still be
        // returned.
        replaceReference(disc.root / "DICOMDIR", "SUB2\\IM2", test.reference);
        LogCapture log;
        const std::vector<std::string> found = describe(VLDicomFileFinder::find(disc.root), disc.root);
        EXPECT_EQ(found, (std::vector<std::string>{"SUB1/IM1 1", "SUB1/IM2 1", "SUB1/IM3 1", "SUB2/IM1 2"}));
        EXPECT_EQ(log.count(std::string("DICOMDIR reference ") + test.reference + " " + test.logged), 1u);
    }
}

TEST(DicomDir, ACorruptDicomDirFallsBackToScanningTheFolder)
{
    Disc disc;
    // The 128 zero bytes and DICM imitate the start of a genuine DICOM file, so the failure comes
    // from the content behind them.
    std::ofstream(disc.root / "DICOMDIR", std::ios::trunc) << std::string(128, '\0') << "DICM garbage";
    LogCapture log;
    const std::vector<VLFoundFile> files = VLDicomFileFinder::find(disc.root);
    EXPECT_EQ(files.size(), 6u); // the five listed before and the stray one
    EXPECT_EQ(log.countContaining("is not a readable DICOMDIR; scanning its folder instead."), 1u);
}
