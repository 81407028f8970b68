/*
 * Builds a small oblique MR series in a temporary folder, has vlview export it as NIfTI and checks
 * the exit status, the JSON line, the sidecar and the voxels. Placement is judged from outside:
 * dcm2niix converts the same slices and a Python script compares both files through nibabel, a
 * part that is skipped where those tools are absent. A round trip then gives the exported file
 * back to the other modes and compares the results with those from the DICOM slices. The counts of
 * directory entries rely on each test having its own TempDir and on their place among the steps
 * that create files.
 */
#include "DicomFixture.h"
#include "TempDir.h"
#include "VlviewProcess.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdio>
#include <fstream>
#include <regex>

namespace {

// Six oblique slices of 10 × 8 whose samples differ across the row, the column
// and the slice, so that any flip or transposition changes the voxels.
std::filesystem::path writeObliqueSeries(const TempDir &dir)
{
    // The slices go into a subfolder, so the series is a single entry when the tests count what
    // lies in the temporary folder.
    const std::filesystem::path folder = dir / "series";
    std::filesystem::create_directories(folder);
    // Row (0.8, 0.6, 0), column (0, 0, -1): the slice normal is (-0.6, 0.8, 0).
    for (int slice = 0; slice < 6; ++slice) {
        // Eight rows of ten columns, which the JSON line reports as width 10 and height 8.
        DicomFixture fixture = DicomFixture::ramp(8, 10);
        // Within a slice the values reach 79 × 3 = 237, less than the 500 between slices, so no
        // value occurs twice in the volume. The largest, 237 + 2500 = 2737, fits 16 bits.
        for (size_t i = 0; i < fixture.words.size(); ++i)
            fixture.words[i] = uint16_t(i * 3 + size_t(slice) * 500);
        // The distance along the unit normal in millimetres. Slice 1 lies at (-20 - 1.5, 15 + 2,
        // 40) = (-21.5, 17, 40), so the positions themselves give the 2.5 mm spacing.
        const double step = 2.5 * slice;
        char position[96];
        std::snprintf(position, sizeof position, "%.4f\\%.4f\\%.4f", -20.0 - 0.6 * step, 15.0 + 0.8 * step, 40.0);
        // The assignment replaces the fixture's whole table of texts. The study and series UIDs
        // stay the same for all six slices, which makes them one series, while the instance UID
        // and number change. Pixel Spacing gives the distance between rows first, so 0.7\0.9
        // becomes 0.9 along x and 0.7 along y.
        fixture.texts = {
            {DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.4"},
            {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.9.1"},
            {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.9.1.1"},
            {DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1125.9.1.1." + std::to_string(slice + 1)},
            {DCM_Modality, "MR"},
            {DCM_Manufacturer, "Acme"},
            {DCM_SeriesDescription, "t1 oblique"},
            {DCM_SeriesNumber, "3"},
            {DCM_InstanceNumber, std::to_string(slice + 1)},
            {DCM_ImagePositionPatient, position},
            {DCM_ImageOrientationPatient, "0.8\\0.6\\0\\0\\0\\-1"},
            {DCM_PixelSpacing, "0.7\\0.9"},
            {DCM_SliceThickness, "2.5"},
            {DCM_RepetitionTime, "2300"},
            {DCM_EchoTime, "30"},
            {DCM_WindowCenter, "900"},
            {DCM_WindowWidth, "1800"},
            {DCM_PatientName, "DOE^JANE"},
            {DCM_PatientID, "P1"},
        };
        fixture.save(folder / ("slice" + std::to_string(slice + 1) + ".dcm"));
    }
    return folder;
}

// True only if both programs are at these fixed paths and Python can import both modules.
// QProcess::execute returns a negative number when a program cannot start or crashes, so only 0
// counts as success.
bool peersPresent()
{
    if (!std::filesystem::exists("/usr/bin/dcm2niix") || !std::filesystem::exists("/usr/bin/python3"))
        return false;
    return QProcess::execute("/usr/bin/python3", {"-c", "import nibabel, numpy"}) == 0;
}

// Compares two NIfTI files as nibabel reads them, after both are turned to
// the closest canonical orientation; prints what differs.
const char *const compareScript = R"(
import sys, numpy as np, nibabel as nib
a = nib.as_closest_canonical(nib.load(sys.argv[1]))
b = nib.as_closest_canonical(nib.load(sys.argv[2]))
problems = []
if a.shape != b.shape:
    problems.append('shapes %s %s' % (a.shape, b.shape))
elif not np.array_equal(np.asarray(a.dataobj), np.asarray(b.dataobj)):
    problems.append('voxels differ')
if not np.allclose(a.affine, b.affine, atol=1e-3, rtol=0):
    problems.append('affines\n%s\n%s' % (a.affine, b.affine))
print('same' if not problems else '; '.join(problems))
)";

// Standard error is appended to the output, so a Python warning or traceback makes the result
// differ from "same" and shows up in the failure message. The wait ends after two minutes.
std::string runPython(const QStringList &arguments)
{
    QProcess python;
    python.start("/usr/bin/python3", arguments);
    python.waitForFinished(120000);
    return python.readAllStandardOutput().trimmed().toStdString() + python.readAllStandardError().toStdString();
}

} // namespace

TEST(ExportNifti, WritesTheSeriesAsDcm2niixPlacesIt)
{
    TempDir dir;
    const std::filesystem::path series = writeObliqueSeries(dir);
    for (const char *name : {"out.nii", "out.nii.gz"}) {
        SCOPED_TRACE(name);
        const VlviewRun run = runVlview({"--export-nifti", q(dir / name), q(series)});
        ASSERT_EQ(run.status, 0) << run.err;
        // The affine is sixteen numbers, fifteen of any value and a final 1. The bytes are 10 × 8
        // × 6 samples of two bytes = 960 for the compressed file too, so they count samples and
        // not file size. Only the time is left open.
        EXPECT_TRUE(std::regex_search(
            run.out, std::regex(R"(^\{"width":10,"height":8,"depth":6,"spacing":\[0\.9,0\.7,2\.5\],"affine":\[)"
                                R"(([-0-9.e]+,){15}1\],"bytes":960,"seconds":[0-9.e-]+\}\n$)")))
            << run.out;
    }
    // Both exports share the sidecar out.json. It gives times in seconds where DICOM has
    // milliseconds: 2300 becomes 2.3 and 30 becomes 0.03.
    const std::string sidecar = contents(dir / "out.json");
    for (const char *member : {"\"Modality\": \"MR\"", "\"Manufacturer\": \"Acme\"",
                               "\"SeriesDescription\": \"t1 oblique\"", "\"SliceThickness\": 2.5",
                               "\"RepetitionTime\": 2.3", "\"EchoTime\": 0.03", "\"WindowCenter\": 900",
                               "\"WindowWidth\": 1800"})
        EXPECT_NE(sidecar.find(member), std::string::npos) << member << " in\n" << sidecar;
    // Only the images and their one sidecar: no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);

    // What comes before needs no other tool and has already been checked when the test is skipped
    // here.
    if (!peersPresent())
        GTEST_SKIP() << "dcm2niix or nibabel is not installed";
    // Created only after the entries were counted, since the folder would be a fifth one.
    std::filesystem::create_directories(dir / "peer");
    QProcess dcm2niix;
    // The options ask for no compression, no sidecar and the fixed name peer, so the result to
    // look for is peer.nii.
    dcm2niix.start("/usr/bin/dcm2niix", {"-z", "n", "-b", "n", "-f", "peer", "-o", q(dir / "peer"), q(series)});
    ASSERT_TRUE(dcm2niix.waitForFinished(120000));
    ASSERT_TRUE(std::filesystem::exists(dir / "peer" / "peer.nii")) << dcm2niix.readAll().toStdString();
    for (const char *name : {"out.nii", "out.nii.gz"})
        EXPECT_EQ(runPython({"-c", compareScript, q(dir / name), q(dir / "peer" / "peer.nii")}), "same") << name;
}

// A written file opens again in the other modes, with the same samples.
TEST(ExportNifti, TheOtherModesOpenWhatItWrites)
{
    TempDir dir;
    const std::filesystem::path series = writeObliqueSeries(dir);
    ASSERT_EQ(runVlview({"--export-nifti", q(dir / "v.nii.gz"), q(series)}).status, 0);
    const VlviewRun fromDicom = runVlview({"--export-raw", q(dir / "dicom.raw"), q(series)});
    const VlviewRun fromNifti = runVlview({"--export-raw", q(dir / "nifti.raw"), q(dir / "v.nii.gz")});
    ASSERT_EQ(fromDicom.status, 0) << fromDicom.err;
    ASSERT_EQ(fromNifti.status, 0) << fromNifti.err;
    // Equal bytes mean that going through NIfTI changed neither the sample values nor the order of
    // rows, columns and slices.
    EXPECT_EQ(contents(dir / "nifti.raw"), contents(dir / "dicom.raw"));
    const VlviewRun plane =
        runVlview({"--export-plane", q(dir / "plane.raw"), "--plane", "axial", "--index", "5", q(dir / "v.nii.gz")});
    ASSERT_EQ(plane.status, 0) << plane.err;
    // An axial plane takes 10 × 8 × 2 = 160 bytes, so index 5, the last, is bytes 800 to 959 of
    // the raw volume.
    EXPECT_EQ(contents(dir / "plane.raw"), contents(dir / "dicom.raw").substr(5 * 160, 160));
    const VlviewRun listed = runVlview({"--series", q(dir / "v.nii.gz")});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // NIfTI stores spacings as 32-bit floats, and 0.9 comes back as 0.89999…, so the comparison
    // stops after the leading digits.
    EXPECT_NE(listed.out.find("\"width\":10,\"height\":8,\"depth\":6,\"spacing\":[0.89999"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("\"order\":\"file\",\"volumes\":1}"), std::string::npos) << listed.out;
    // Written again from the NIfTI file: the same geometry.
    const VlviewRun again = runVlview({"--export-nifti", q(dir / "again.nii"), q(dir / "v.nii.gz")});
    const VlviewRun first = runVlview({"--export-nifti", q(dir / "first.nii"), q(series)});
    ASSERT_EQ(again.status, 0) << again.err;
    // Keeps the sizes, spacing and affine and cuts off the rest, since the load time differs from
    // run to run.
    const auto affineOf = [](const std::string &line) { return line.substr(0, line.find("\"bytes\"")); };
    EXPECT_EQ(affineOf(again.out), affineOf(first.out));
}

TEST(ExportNifti, RefusesMisuseAndLeavesNothingBehindOnFailure)
{
    TempDir dir;
    const std::filesystem::path series = writeObliqueSeries(dir);
    // Status 2 marks a command line that is wrong in itself: an output name without a NIfTI
    // ending, no output name, or --series without a value. Status 1 marks a proper request that
    // cannot be met: a missing input, an output folder that does not exist, or a series that is
    // not in the input.
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{"--export-nifti", q(dir / "out.raw"), q(series)}, 2},
        {{"--export-nifti"}, 2},
        {{"--export-nifti", q(dir / "out.nii"), "--series"}, 2},
        {{"--export-nifti", q(dir / "out.nii"), q(dir / "missing")}, 1},
        {{"--export-nifti", q(dir / "no folder" / "out.nii"), q(series)}, 1},
        {{"--export-nifti", q(dir / "out.nii"), "--series", "9.9", q(series)}, 1},
    };
    for (const auto &c : cases) {
        const VlviewRun run = runVlview(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString() << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    // Counted once after all the cases, so a partial image, a sidecar, a temporary file or a newly
    // made "no folder" from any of them would show.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the series";
}
