// The command line on stacks of several volumes: what --series says of them,
// --volume N in the modes that load one, and --export-nifti writing them all
// as one 4D file with the diffusion and echo details beside it.

#include "CliFixtures.h"
#include "DicomFixture.h"
#include "TempDir.h"
#include "VlviewProcess.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>
#include <nifti1.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Texts = std::map<DcmTagKey, std::string>;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A series of `volumes` × `positions` single-frame 4 × 4 images, written
// volume by volume; every sample of volume v at position p holds 100 v + p,
// and textsOf(v) gives what tells volume v apart.
std::filesystem::path writeVolumes(const std::filesystem::path &folder, size_t volumes, size_t positions,
                                   const std::function<Texts(size_t)> &textsOf)
{
    std::filesystem::create_directories(folder);
    int instance = 0;
    for (size_t volume = 0; volume < volumes; ++volume)
        for (size_t position = 0; position < positions; ++position) {
            DicomFixture image = DicomFixture::ramp(4, 4);
            std::fill(image.words.begin(), image.words.end(), uint16_t(100 * volume + position));
            ++instance;
            image.texts = {
                {DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.4"},
                {DCM_StudyInstanceUID, "1.2.3"},
                {DCM_SeriesInstanceUID, "1.2.3.9"},
                {DCM_SOPInstanceUID, "1.2.3.9." + std::to_string(instance)},
                {DCM_Modality, "MR"},
                {DCM_InstanceNumber, std::to_string(instance)},
                {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
                {DCM_ImagePositionPatient, "0\\0\\" + number(3.0 * double(position))},
                {DCM_PixelSpacing, "1\\1"},
                {DCM_EchoTime, "30"},
                {DCM_RepetitionTime, "2500"},
            };
            for (const auto &[tag, text] : textsOf(volume))
                image.texts[tag] = text;
            image.save(folder / ("I" + std::to_string(instance) + ".dcm"));
        }
    return folder;
}

Texts phaseOf(size_t volume) { return {{DCM_TriggerTime, number(40.0 * double(volume))}}; }

// 2.5 s between time points.
Texts timeOf(size_t volume) { return {{DCM_AcquisitionTime, "1015" + number(10 + 2.5 * double(volume))}}; }

Texts echoOf(size_t volume)
{
    return {{DCM_EchoNumbers, std::to_string(volume + 1)}, {DCM_EchoTime, volume == 0 ? "4.6" : "9.2"}};
}

// b = 0, then along y, then along x and z together, then b = 0 again.
Texts diffusionOf(size_t volume)
{
    static const char *const b[] = {"0", "1000", "1000", "0"};
    static const char *const g[] = {nullptr, "0\\1\\0", "0.6\\0\\0.8", nullptr};
    Texts texts{{DCM_DiffusionBValue, b[volume]}};
    if (g[volume])
        texts[DCM_DiffusionGradientOrientation] = g[volume];
    return texts;
}

// A NIfTI file's header and samples, compressed or not (gzread reads both).
struct Nifti {
    nifti_1_header header{};
    std::vector<int16_t> samples;
};

Nifti readNifti(const std::filesystem::path &path)
{
    Nifti nifti;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return nifti;
    gzread(file, &nifti.header, sizeof nifti.header);
    char extension[4];
    gzread(file, extension, sizeof extension);
    int16_t sample = 0;
    while (gzread(file, &sample, sizeof sample) == sizeof sample)
        nifti.samples.push_back(sample);
    gzclose(file);
    return nifti;
}

std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

class MultiVolumeCli : public ::testing::Test {
protected:
    TempDir dir;
};

} // namespace

TEST_F(MultiVolumeCli, SeriesLinesGiveTheVolumesAndTheGrid)
{
    const VlviewRun run = runVlview({"--series", q(writeVolumes(dir / "cine", 4, 3, phaseOf))});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = firstLine(run.out);
    EXPECT_NE(line.find("\"depth\":3,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"volumes\":4,\"volumeAxis\":\"phase\",\"volumeValues\":[0,40,80,120],"), std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(",\"tilt\":0,\"resampled\":false,\"mosaic\":false}")) << line;
}

// The exports write the regular grid that --series describes, not the
// acquired slices.
TEST_F(MultiVolumeCli, ExportsOfATiltedStackWriteItsGrid)
{
    const std::filesystem::path folder = dir / "tilted";
    std::filesystem::create_directories(folder);
    for (int k = 0; k < 6; ++k) {
        DicomFixture image = DicomFixture::ramp(4, 4);
        image.texts = {{DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.2"},
                       {DCM_StudyInstanceUID, "1.2.3"},
                       {DCM_SeriesInstanceUID, "1.2.3.8"},
                       {DCM_SOPInstanceUID, "1.2.3.8." + std::to_string(k + 1)},
                       {DCM_Modality, "CT"},
                       {DCM_InstanceNumber, std::to_string(k + 1)},
                       {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
                       {DCM_ImagePositionPatient, "0\\" + number(0.5 * k) + "\\" + number(2.0 * k)},
                       {DCM_PixelSpacing, "1\\1"}};
        image.save(folder / ("T" + std::to_string(k + 1) + ".dcm"));
    }
    const VlviewRun series = runVlview({"--series", q(folder)});
    ASSERT_EQ(series.status, 0) << series.err;
    const std::string line = firstLine(series.out);
    EXPECT_NE(line.find("\"width\":4,\"height\":4,\"depth\":6,"), std::string::npos) << line;
    EXPECT_NE(line.find(",\"tilt\":14.03"), std::string::npos) << line;
    const size_t grid = line.find("\"resampled\":true,\"grid\":{");
    ASSERT_NE(grid, std::string::npos) << line;
    // "width":W,"height":H,"depth":D of the grid.
    const size_t from = line.find("\"width\"", grid);
    const std::string size = line.substr(from, line.find(",\"spacing\"", grid) - from);

    const VlviewRun raw = runVlview({"--export-raw", q(dir / "t.raw"), q(folder)});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_TRUE(raw.out.starts_with("{" + size + ",")) << size << "\n" << raw.out;
    // The grid reaches every shifted slice: taller than one slice.
    EXPECT_NE(size.find("\"height\":"), std::string::npos);
    EXPECT_EQ(size.find("\"height\":4,"), std::string::npos) << size;
}

TEST_F(MultiVolumeCli, VolumeChoosesWhatTheExportsWrite)
{
    const std::filesystem::path cine = writeVolumes(dir / "cine", 4, 3, phaseOf);
    const VlviewRun run = runVlview({"--export-raw", q(dir / "v2.raw"), "--volume", "2", q(cine)});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string raw = contents(dir / "v2.raw");
    ASSERT_EQ(raw.size(), 4u * 4 * 3 * 2);
    // Position 1 of volume 2, which holds 201 everywhere.
    int16_t sample = 0;
    std::memcpy(&sample, raw.data() + 4 * 4 * 2, sizeof sample);
    EXPECT_EQ(sample, 201);

    const VlviewRun plane = runVlview(
        {"--export-plane", q(dir / "p.raw"), "--plane", "axial", "--index", "2", "--volume", "3", q(cine)});
    ASSERT_EQ(plane.status, 0) << plane.err;
    std::memcpy(&sample, contents(dir / "p.raw").data(), sizeof sample);
    EXPECT_EQ(sample, 302);
}

// A volume the stack does not hold, or not a number, is a misuse: exit 2 with the usage.
TEST_F(MultiVolumeCli, VolumeOutsideTheStackIsAMisuse)
{
    const std::filesystem::path cine = writeVolumes(dir / "cine", 4, 3, phaseOf);
    struct Case {
        QStringList args;
        const char *said;
    };
    const std::vector<Case> cases{
        {{"--export-raw", q(dir / "o.raw"), "--volume", "4", q(cine)}, "there is no volume 4"},
        {{"--export-raw", q(dir / "o.raw"), "--volume", "-1", q(cine)}, "--volume needs one volume number"},
        {{"--export-raw", q(dir / "o.raw"), "--volume", "two", q(cine)}, "--volume needs one volume number"},
        {{"--export-raw", q(dir / "o.raw"), "--volume"}, "--volume needs one volume number"},
        {{"--export-plane", q(dir / "o.raw"), "--plane", "axial", "--index", "0", "--volume", "9", q(cine)},
         "there is no volume 9"},
        {{"--export-nifti", q(dir / "o.nii"), "--volume", "4", q(cine)}, "there is no volume 4"},
        {{"--render-bench", "--volume", "x", q(cine)}, "bad value for --volume"},
        {{"--snapshot", q(dir / "o.png"), "--volume", "1.5", q(cine)}, "bad value for --volume"},
        {{"--export-raw", q(dir / "o.raw"), "--volume", "1"}, "there is no volume 1"},
    };
    for (const Case &c : cases) {
        const VlviewRun run = runVlview(c.args);
        EXPECT_EQ(run.status, 2) << c.args.join(' ').toStdString() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: vlview"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "o.raw"));
    EXPECT_FALSE(std::filesystem::exists(dir / "o.nii"));
}

TEST_F(MultiVolumeCli, NiftiHoldsEveryVolumeOfATimeSeries)
{
    const std::filesystem::path series = writeVolumes(dir / "bold", 3, 2, timeOf);
    const VlviewRun run = runVlview({"--export-nifti", q(dir / "bold.nii.gz"), q(series)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(",\"volumes\":3}"), std::string::npos) << run.out;
    const Nifti nifti = readNifti(dir / "bold.nii.gz");
    EXPECT_EQ(nifti.header.dim[0], 4);
    EXPECT_EQ(nifti.header.dim[3], 2);
    EXPECT_EQ(nifti.header.dim[4], 3);
    EXPECT_FLOAT_EQ(nifti.header.pixdim[4], 2.5f);
    EXPECT_EQ(nifti.header.xyzt_units, NIFTI_UNITS_MM | NIFTI_UNITS_SEC);
    ASSERT_EQ(nifti.samples.size(), 4u * 4 * 2 * 3);
    for (size_t volume = 0; volume < 3; ++volume)
        for (size_t position = 0; position < 2; ++position)
            EXPECT_EQ(nifti.samples[(volume * 2 + position) * 16 + 5], int16_t(100 * volume + position));

    // One volume asked for is written as a 3D file of that volume.
    ASSERT_EQ(runVlview({"--export-nifti", q(dir / "one.nii"), "--volume", "1", q(series)}).status, 0);
    const Nifti one = readNifti(dir / "one.nii");
    EXPECT_EQ(one.header.dim[0], 3);
    EXPECT_EQ(one.header.dim[4], 1);
    EXPECT_EQ(one.header.pixdim[4], 0.0f);
    ASSERT_EQ(one.samples.size(), 4u * 4 * 2);
    EXPECT_EQ(one.samples[16], 101);
    EXPECT_FALSE(std::filesystem::exists(dir / "one.bval"));
}

// Not a time series: the volumes are there, the step between them is not a time.
TEST_F(MultiVolumeCli, NiftiOfPhasesHasNoTimeStep)
{
    const std::filesystem::path cine = writeVolumes(dir / "cine", 4, 3, phaseOf);
    ASSERT_EQ(runVlview({"--export-nifti", q(dir / "cine.nii"), q(cine)}).status, 0);
    const Nifti nifti = readNifti(dir / "cine.nii");
    EXPECT_EQ(nifti.header.dim[0], 4);
    EXPECT_EQ(nifti.header.dim[4], 4);
    EXPECT_EQ(nifti.header.pixdim[4], 0.0f);
    const std::string json = contents(dir / "cine.json");
    EXPECT_NE(json.find("\"TriggerTimes\": [0, 0.04, 0.08, 0.12]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"EchoTime\": 0.03,"), std::string::npos) << json;
}

TEST_F(MultiVolumeCli, DiffusionWritesBvalAndBvecInTheVoxelAxes)
{
    const std::filesystem::path dwi = writeVolumes(dir / "dwi", 4, 2, diffusionOf);
    const VlviewRun run = runVlview({"--export-nifti", q(dir / "dwi.nii.gz"), q(dwi)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readNifti(dir / "dwi.nii.gz").header.dim[4], 4);
    EXPECT_EQ(contents(dir / "dwi.bval"), "0 1000 1000 0\n");
    // Rows along +x (left), columns along +y (back): the RAS affine has a
    // positive determinant, so FSL's x runs the other way.
    EXPECT_EQ(contents(dir / "dwi.bvec"), "0 0 -0.6 0\n0 1 0 0\n0 0 0.8 0\n");
}

TEST_F(MultiVolumeCli, SidecarGivesEveryEchoTime)
{
    const std::filesystem::path echoes = writeVolumes(dir / "echoes", 2, 3, echoOf);
    ASSERT_EQ(runVlview({"--export-nifti", q(dir / "me.nii"), q(echoes)}).status, 0);
    const std::string json = contents(dir / "me.json");
    EXPECT_NE(json.find("\"EchoTime\": [0.0046, 0.0092],"), std::string::npos) << json;
    EXPECT_EQ(json.find("TriggerTimes"), std::string::npos) << json;

    ASSERT_EQ(runVlview({"--export-nifti", q(dir / "e2.nii"), "--volume", "1", q(echoes)}).status, 0);
    const std::string second = contents(dir / "e2.json");
    EXPECT_NE(second.find("\"EchoTime\": 0.0092,"), std::string::npos) << second;
}

// A picture of the 2D view alone reads the slice it draws and no other, and
// draws it as a whole load does; a slice past the stack is still a misuse.
TEST_F(MultiVolumeCli, TheSnapshotOfOneSliceReadsThatSliceAlone)
{
    const std::filesystem::path cine = writeVolumes(dir / "cine", 2, 5, phaseOf);
    // Drawn as the drawing modes draw on a build machine: without a display.
    const QProcessEnvironment headless = withoutDisplay();
    const VlviewRun alone = runVlviewIn(
        headless, {"--verbose", "--snapshot", q(dir / "alone.png"), "--slice", "3", "--volume", "1", q(cine)});
    if (alone.status == 1 && alone.err.find("OpenGL") != std::string::npos)
        GTEST_SKIP() << "no OpenGL 3.3 here: " << alone.err;
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.err.find("Read slice 4 alone of the 5 slices"), std::string::npos) << alone.err;
    // With the 3D view too the whole volume is read; the 2D picture is the same.
    const VlviewRun whole = runVlviewIn(headless, {"--snapshot", q(dir / "whole.png"), "--snapshot-3d",
                                                   q(dir / "whole3d.png"), "--slice", "3", "--volume", "1", q(cine)});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(contents(dir / "alone.png"), contents(dir / "whole.png"));
    const VlviewRun past = runVlviewIn(headless, {"--snapshot", q(dir / "past.png"), "--slice", "5", q(cine)});
    EXPECT_EQ(past.status, 2);
    EXPECT_NE(past.err.find("outside the volume's slices 0 to 4"), std::string::npos) << past.err;
}
