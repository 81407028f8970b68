// The snapshot's fusion and overlay options, run as a user runs them: a
// CT-like and a PET-like stack of one frame of reference in a study folder,
// the PET drawn over the CT where it is hot and nowhere else, and the
// refusals (bad values, a stack that does not overlap, a file that cannot be
// read).

#include "CliFixtures.h"
#include "DicomFixture.h"
#include "TempDir.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

namespace {

// The UIDs below are built from this one, so it has to stay first: constants of one file are
// initialised from top to bottom.
const std::string study = "1.2.826.0.1.3680043.2.1125.26.1";
const std::string ct = study + ".1";     // 16 × 16 of 1 mm, 6 slices 2 mm apart from z = 0
const std::string pet = study + ".2";    // 8 × 8 of 2 mm over the same place: hot left of x = 7 mm
const std::string far = study + ".3";    // like the PET, 500 mm away
const std::string other = study + ".4";  // like the PET, in another frame of reference


// One series to write, six slices 2 mm apart. The side counts pixels and the pixel size is in mm,
// so the CT covers 16 × 1.0 mm and the PETs 8 × 2.0 mm.
struct Stack {
    std::string uid;
    std::string modality;
    uint16_t side;
    double pixel;
    double z0;
    int number;
    // Shared by default, so that the stacks lie in one space; only `other` passes its own.
    std::string frame = "1.2.3.26";
};

// Sample values and rescale tags belong together: the CT stores 1024 with intercept -1024 and so
// reads 0, the middle of its 0/1000 window, while the PET stores 1000 with intercept 0 and reads
// 1000. Any modality but "CT" gets the PET's halves.
void writeStack(const std::filesystem::path &folder, const Stack &s)
{
    std::filesystem::create_directories(folder);
    for (int slice = 0; slice < 6; ++slice) {
        DicomFixture fixture = DicomFixture::ramp(s.side, s.side);
        // Samples lie row by row, hence y × side + x. With side 8 the columns 0 to 3 are hot,
        // their centres at 0, 2, 4 and 6 mm, so the heat ends at the pixel edge at x = 7 mm.
        for (uint16_t y = 0; y < s.side; ++y)
            for (uint16_t x = 0; x < s.side; ++x)
                fixture.words[size_t(y) * s.side + x] = s.modality == "CT" ? 1024 : (x < s.side / 2 ? 1000 : 0);
        const std::string number = std::to_string(slice + 1);
        const std::string pixel = std::to_string(s.pixel);
        // Replaces the whole set of texts the fixture came with, so a tag the tests rely on must
        // be listed here.
        fixture.texts = {
            {DCM_SOPClassUID, s.modality == "CT" ? "1.2.840.10008.5.1.4.1.1.2" : "1.2.840.10008.5.1.4.1.1.128"},
            {DCM_StudyInstanceUID, study},
            {DCM_SeriesInstanceUID, s.uid},
            {DCM_SOPInstanceUID, s.uid + "." + number},
            {DCM_FrameOfReferenceUID, s.frame},
            {DCM_Modality, s.modality},
            {DCM_SeriesNumber, std::to_string(s.number)},
            {DCM_InstanceNumber, number},
            {DCM_ImagePositionPatient, "0\\0\\" + std::to_string(s.z0 + slice * 2.0)},
            {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
            {DCM_PixelSpacing, pixel + "\\" + pixel},
            {DCM_SliceThickness, "2"},
            {DCM_RescaleIntercept, s.modality == "CT" ? "-1024" : "0"},
            {DCM_RescaleSlope, "1"},
            {DCM_WindowCenter, s.modality == "CT" ? "0" : "500"},
            {DCM_WindowWidth, "1000"},
            {DCM_PatientName, "DOE^JANE"},
            {DCM_PatientID, "P26"},
        };
        fixture.save(folder / ("slice" + number + ".dcm"));
    }
}

std::filesystem::path writeStudy(const std::filesystem::path &folder)
{
    writeStack(folder / "ct", {ct, "CT", 16, 1.0, 0.0, 1});
    writeStack(folder / "pet", {pet, "PT", 8, 2.0, 0.0, 2});
    writeStack(folder / "far", {far, "PT", 8, 2.0, 500.0, 3});
    writeStack(folder / "other", {other, "PT", 8, 2.0, 0.0, 4, "1.2.3.27"});
    return folder;
}

// Names the CT as the stack to draw, since the folder holds four, and leaves the fused one to the
// options. The parameter `study` is the folder and hides the UID of that name.
VlviewRun snapshot(const std::filesystem::path &out, const QStringList &options, const std::filesystem::path &study)
{
    return runVlviewIn(withoutDisplay(), QStringList{"--snapshot", q(out), "--size", "160x160", "--series",
                                                     QString::fromStdString(ct)} +
                                             options + QStringList{q(study)});
}

// Status 1 alone would not do: an unknown stack or an unreadable overlay ends with 1 too, and
// those runs must be judged, not skipped.
bool withoutOpenGL(const VlviewRun &run) { return run.status == 1 && run.err.find("OpenGL") != std::string::npos; }

bool isGrey(QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

// Within a step or two of a colour: the window lands a sample between two
// entries of the table.
bool near(QRgb c, QRgb expected)
{
    return std::abs(qRed(c) - qRed(expected)) <= 2 && std::abs(qGreen(c) - qGreen(expected)) <= 2 &&
           std::abs(qBlue(c) - qBlue(expected)) <= 2;
}

// Hot iron at the middle of its window is pure red; the CT shows grey.
TEST(FusionSnapshot, ThePetIsColouredOverTheCtWhereItIsHotAndNowhereElse)
{
    TempDir dir;
    const std::filesystem::path folder = writeStudy(dir.path() / "study");
    const std::filesystem::path out = dir.path() / "fused.png";
    // The window 1000,1000 runs from 500 to 1500, so the hot samples fall in its middle and the
    // cold ones, 0, below it. At full opacity no CT grey mixes into the hot colour, which can then
    // be compared with the table's own red.
    const VlviewRun run = snapshot(out,
                                   {"--fuse", QString::fromStdString(pet), "--fuse-window", "1000,1000",
                                    "--fuse-opacity", "100%", "--fuse-lut", "hot"},
                                   folder);
    if (withoutOpenGL(run))
        GTEST_SKIP() << "no OpenGL 3.3 here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage image(q(out));
    ASSERT_EQ(image.size(), QSize(160, 160));
    // 10 pixels a millimetre: x = 2 mm is hot, x = 12 mm is not.
    for (int y : {25, 85, 145}) {
        // The CT's left edge lies at -0.5 mm, so pixel 25 is at 2.5 - 0.5 = 2 mm and pixel 125 at
        // 12 mm.
        EXPECT_TRUE(near(image.pixel(25, y), qRgb(255, 0, 0))) << y << " " << std::hex << image.pixel(25, y);
        EXPECT_TRUE(isGrey(image.pixel(125, y))) << std::hex << image.pixel(125, y);
        // Black is grey too, so isGrey alone would accept a cold PET painted black over the CT.
        // The CT itself sits mid-window, near 127.
        EXPECT_GT(qGray(image.pixel(125, y)), 60);
    }

    // The multi-planar panes draw it too, at half opacity unless said.
    const std::filesystem::path mpr = dir.path() / "mpr.png";
    // No skip check is needed here: the run above has already drawn with OpenGL.
    const VlviewRun panes = snapshot(mpr,
                                     {"--layout", "mpr", "--fuse", QString::fromStdString(pet), "--fuse-window",
                                      "1000,1000"},
                                     folder);
    ASSERT_EQ(panes.status, 0) << panes.err;
    const QImage picture(q(mpr));
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            coloured += qRed(picture.pixel(x, y)) > qGreen(picture.pixel(x, y)) + 40 ? 1 : 0;
    EXPECT_GT(coloured, 500);
    // The right half of the axial pane stays grey.
    EXPECT_TRUE(isGrey(picture.pixel(40, 80))) << std::hex << picture.pixel(40, 80);
}

TEST(FusionSnapshot, AStackThatDoesNotOverlapIsRefusedWithBothExtents)
{
    TempDir dir;
    const std::filesystem::path folder = writeStudy(dir.path() / "study");
    const std::filesystem::path out = dir.path() / "never.png";
    const VlviewRun run = snapshot(out, {"--fuse", QString::fromStdString(far)}, folder);
    if (withoutOpenGL(run))
        GTEST_SKIP() << "no OpenGL 3.3 here: " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("does not overlap"), std::string::npos) << run.err;
    // The stack named by --fuse: pixel centres from 0 to 14 mm, widened by half a pixel of 2 mm,
    // and slices from 500 to 510 mm, widened by half their 2 mm step. The CT on the next line
    // follows the same rule, with 0.5 mm around its centres 0 to 15.
    EXPECT_NE(run.err.find("x -1.0 to 15.0, y -1.0 to 15.0, z 499.0 to 511.0 mm"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x -0.5 to 15.5, y -0.5 to 15.5, z -1.0 to 11.0 mm"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Two frames of reference: drawn all the same, with a warning.
TEST(FusionSnapshot, AnotherFrameOfReferenceIsDrawnWithAWarning)
{
    TempDir dir;
    const std::filesystem::path folder = writeStudy(dir.path() / "study");
    const std::filesystem::path out = dir.path() / "other.png";
    const VlviewRun run = snapshot(out, {"--fuse", QString::fromStdString(other), "--fuse-window", "1000,1000"}, folder);
    if (withoutOpenGL(run))
        GTEST_SKIP() << "no OpenGL 3.3 here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("may not be registered"), std::string::npos) << run.err;
    const QImage image(q(out));
    EXPECT_GT(qRed(image.pixel(25, 85)), qGreen(image.pixel(25, 85)) + 40);
}

// Options added to the usual snapshot, with the exit status and a part of the error text to
// expect. The name ends up in the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct Refusal {
    const char *name;
    QStringList options;
    int status;
    const char *error;
};

class FusionSnapshotRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FusionSnapshotRefusal, SaysWhyAndWritesNothing)
{
    const Refusal &c = GetParam();
    TempDir dir;
    const std::filesystem::path folder = writeStudy(dir.path() / "study");
    const std::filesystem::path out = dir.path() / "never.png";
    const VlviewRun run = snapshot(out, c.options, folder);
    if (withoutOpenGL(run))
        GTEST_SKIP() << "no OpenGL 3.3 here: " << run.err;
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Status 2 is for misused options, 1 for a stack or file that cannot be used. No stack here is
// called 1.2, so the bad values also show that options are checked before the stack is looked up;
// otherwise they would end like no_such_stack. The overlay case matches the path and colon only,
// leaving the reason open.
INSTANTIATE_TEST_SUITE_P(
    Cases, FusionSnapshotRefusal,
    ::testing::Values(Refusal{"opacity_above_one", {"--fuse", "1.2", "--fuse-opacity", "1.5"}, 2,
                              "bad value for --fuse-opacity: 1.5"},
                      Refusal{"opacity_above_all", {"--fuse", "1.2", "--fuse-opacity", "120%"}, 2,
                              "bad value for --fuse-opacity: 120%"},
                      Refusal{"unknown_table", {"--fuse", "1.2", "--fuse-lut", "jet"}, 2,
                              "bad value for --fuse-lut: jet"},
                      Refusal{"empty_window", {"--fuse", "1.2", "--fuse-window", "100,0"}, 2,
                              "bad value for --fuse-window: 100,0"},
                      Refusal{"table_without_stack", {"--fuse-lut", "hot"}, 2, "--fuse-lut needs --fuse"},
                      Refusal{"no_such_stack", {"--fuse", "1.2.3.4.5"}, 1, "no stack 1.2.3.4.5 to fuse"},
                      Refusal{"unreadable_overlay", {"--overlay", "/nonexistent/labels.nii.gz"}, 1,
                              "/nonexistent/labels.nii.gz: "}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
