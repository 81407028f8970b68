/*
 * Writes small NIfTI files into a temporary folder, reads them with VLNiftiReader and compares
 * samples, geometry, value map, notice or failure reason with what was put in. Headers come from
 * the fixture already usable, and a test changes just the fields it is about, so a different
 * result can be traced to those fields. Where warnings matter, a LogCapture is set up after the
 * file is written and before it is read, so it has to be alive during the read. Results are tested
 * with ok() before their value is taken.
 */
#include "LogCapture.h"
#include "NiftiFixture.h"
#include "TempDir.h"
#include "VLNiftiReader.h"

#include <nifti2_io.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

using namespace NiftiFixture;

namespace {

// Sample i is 7 i - 40, so even short ramps hold both signs and no two neighbours are alike:
// samples 0, 5 and 6 are -40, -5 and 2. The sum is taken in int; at the longest ramp used here,
// 32768 samples, it passes the int16 range and the cast wraps it modulo 65536.
std::vector<int16_t> ramp(size_t count)
{
    std::vector<int16_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = int16_t(int(i) * 7 - 40);
    return values;
}

// The buffer is read as int16 whatever the file's own sample type was, since the reader narrows to
// that type. It must hold at least width × height × depth samples, as its length is not consulted.
// The result is a copy and outlives the volume.
std::vector<int16_t> samplesOf(const VLData &volume)
{
    const auto *first = reinterpret_cast<const int16_t *>(volume.data()->data());
    return {first, first + volume.width() * volume.height() * volume.depth()};
}

} // namespace

// Plain and compressed, NIfTI-1 and NIfTI-2: the same volume comes back.
TEST(NiftiReader, ReadsBothVersionsPlainAndCompressed)
{
    // The three extents differ, so an exchange of two axes shows up in the size checks below.
    const std::vector<int16_t> values = ramp(4 * 3 * 2);
    struct Case {
        const char *name;
        bool version2;
        bool gzip;
    };
    // The upper-case name checks that the extension is matched without regard to case.
    for (const Case &c : {Case{"a.nii", false, false}, Case{"b.nii.gz", false, true}, Case{"c.nii", true, false},
                          Case{"d.NII.GZ", true, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The header's type selects the template instance, and its sizeof sets the length written:
        // 348 bytes for NIfTI-1 and 540 for NIfTI-2. With the four extension bytes that gives the
        // offsets 352 and 544 set in the headers.
        const std::vector<uint8_t> bytes =
            c.version2 ? fileBytes(header2(4, 3, 2), bytesOf(values)) : fileBytes(header1(4, 3, 2), bytesOf(values));
        c.gzip ? writeGzip(dir / c.name, bytes) : write(dir / c.name, bytes);
        ASSERT_TRUE(VLNiftiReader::isNiftiFile(dir / c.name));
        const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / c.name);
        // The assertion leaves the test here on failure, so value() below is reached only with a
        // volume present.
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        const VLData &volume = *read.value().volume;
        EXPECT_EQ(volume.width(), 4u);
        EXPECT_EQ(volume.height(), 3u);
        EXPECT_EQ(volume.depth(), 2u);
        EXPECT_EQ(samplesOf(volume), values);
        EXPECT_TRUE(volume.valueMap().isIdentity());
        EXPECT_EQ(read.value().volumes, 1u);
        EXPECT_TRUE(read.value().notice.empty());
    }
}

// The sform's RAS identity is LPS with x and y reversed.
TEST(NiftiReader, TakesTheSformThenTheQformThenThePixelSizes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected origin and spacing are in the volume's LPS axes, while the header fields set
    // below are in RAS.
    struct Case {
        const char *name;
        int sformCode;
        double sformX; // srow_x[0]
        int qformCode;
        std::array<double, 3> origin;
        std::array<double, 3> spacing;
        bool placed;
        // Null leaves the log unchecked for that case.
        const char *logged;
    };
    // The sform's offset (10, 20, 30) becomes (-10, -20, 30) in LPS, and its spacings are its
    // column lengths 0.5, 2 and 3. The qform's offset (1, 2, 3) becomes (-1, -2, 3), with spacings
    // 2, 2 and 3 from pixdim. With both codes zero, pixdim still gives the spacing, but the origin
    // stays at zero and the volume counts as unplaced.
    const Case cases[] = {
        {"sform", 1, 0.5, 1, {-10, -20, 30}, {0.5, 2, 3}, true, nullptr},
        {"NaN sform, qform", 1, nan, 1, {-1, -2, 3}, {2, 2, 3}, true, "the sform is not a usable transform"},
        {"qform only", 0, 0.5, 1, {-1, -2, 3}, {2, 2, 3}, true, nullptr},
        {"neither", 0, 0.5, 0, {0, 0, 0}, {2, 2, 3}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Both transforms are filled in for every case and disagree in offset and x spacing. The
        // codes and the NaN alone decide between them, and the origin read back tells which one
        // was used.
        nifti_1_header header = header1(2, 2, 2);
        header.sform_code = short(c.sformCode);
        header.srow_x[0] = float(c.sformX);
        header.srow_y[1] = 2;
        header.srow_z[2] = 3;
        header.srow_x[3] = 10;
        header.srow_y[3] = 20;
        header.srow_z[3] = 30;
        header.qform_code = short(c.qformCode);
        header.pixdim[1] = 2;
        header.pixdim[2] = 2;
        header.pixdim[3] = 3;
        header.qoffset_x = 1;
        header.qoffset_y = 2;
        header.qoffset_z = 3;
        write(dir / "g.nii", fileBytes(header, bytesOf(ramp(8))));
        LogCapture log;
        const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "g.nii");
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        const VLData &volume = *read.value().volume;
        EXPECT_EQ(volume.hasPatientOrientation(), c.placed);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(volume.origin()[size_t(axis)], c.origin[size_t(axis)], 1e-6);
        EXPECT_FLOAT_EQ(volume.cellspaceX(), float(c.spacing[0]));
        EXPECT_FLOAT_EQ(volume.cellspaceY(), float(c.spacing[1]));
        EXPECT_FLOAT_EQ(volume.cellspaceZ(), float(c.spacing[2]));
        if (c.placed) {
            // Three unit vectors one after another: row, column and normal. The RAS row axis (1,
            // 0, 0) is (-1, 0, 0) in LPS, the column axis turns round likewise, and z keeps its
            // sign.
            const std::array<double, 9> lps = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
            for (size_t i = 0; i < 9; ++i)
                EXPECT_NEAR(volume.direction()[i], lps[i], 1e-6) << i;
        }
        if (c.logged) {
            EXPECT_EQ(log.countContaining(c.logged), 1u);
        }
    }
}

// value = (stored × narrowing slope + intercept) × scl_slope + scl_inter.
TEST(NiftiReader, CombinesTheScalingWithTheNarrowing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // raw is what the file's samples mean before scl_slope and scl_inter are applied. For float
    // samples it differs from the stored int16, which is why the comparison goes through the value
    // map.
    struct Case {
        const char *name;
        int datatype;
        std::vector<uint8_t> samples;
        std::vector<double> raw;
        double slope;
        double inter;
        double expectedSlope; // of raw, after scaling
        double expectedInter;
        bool logged;
    };
    const std::vector<float> floats = {-1.5f, 0.25f, 1000.75f, 3.0f};
    const std::vector<uint8_t> bytes = {0, 10, 200, 255};
    // A scl_slope of zero means no scaling in NIfTI, so the intercept 7 is dropped with it and the
    // expected map of raw is slope 1, intercept 0. A NaN slope ends the same way but is also
    // logged.
    const Case cases[] = {
        {"uint8 scaled", NIFTI_TYPE_UINT8, bytesOf(bytes), {0, 10, 200, 255}, 2.0, -5.0, 2.0, -5.0, false},
        {"float scaled", NIFTI_TYPE_FLOAT32, bytesOf(floats), {-1.5, 0.25, 1000.75, 3.0}, 0.5, 1.0, 0.5, 1.0, false},
        {"zero slope", NIFTI_TYPE_UINT8, bytesOf(bytes), {0, 10, 200, 255}, 0.0, 7.0, 1.0, 0.0, false},
        {"NaN slope", NIFTI_TYPE_UINT8, bytesOf(bytes), {0, 10, 200, 255}, nan, 7.0, 1.0, 0.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        nifti_1_header header = header1(2, 2, 1);
        header.datatype = short(c.datatype);
        header.scl_slope = float(c.slope);
        header.scl_inter = float(c.inter);
        write(dir / "s.nii", fileBytes(header, c.samples));
        LogCapture log;
        const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "s.nii");
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        const VLData &volume = *read.value().volume;
        const std::vector<int16_t> stored = samplesOf(volume);
        for (size_t i = 0; i < c.raw.size(); ++i) {
            // The uint8 sample 200 at slope 2 and intercept -5 is expected as 395, and the float
            // 1000.75 at 0.5 and 1 as 501.375.
            const double expected = c.raw[i] * c.expectedSlope + c.expectedInter;
            // Floats from -1.5 to 1000.75 spread over 16 bits lie about 0.015 apart, so they come
            // back rounded. The constant part covers small values and the relative part large
            // ones: for 501.375 the margin is about 0.07.
            EXPECT_NEAR(volume.valueMap().value(stored[i]), expected, std::fabs(expected) * 1e-4 + 0.02) << i;
        }
        // A zero slope is ordinary and must stay silent, so the count is checked for the unlogged
        // cases too.
        EXPECT_EQ(log.countContaining("not finite"), c.logged ? 1u : 0u);
    }
}

TEST(NiftiReader, OpensTheFirstOfSeveralVolumesAndSaysHowMany)
{
    TempDir dir;
    nifti_1_header header = header1(2, 2, 2);
    // dim[0] is the number of dimensions in use, and without raising it to 4 the 3 in dim[4] would
    // not count. The file then holds three volumes of 8 samples.
    header.dim[0] = 4;
    header.dim[4] = 3;
    std::vector<int16_t> values = ramp(8 * 3);
    writeGzip(dir / "fmri.nii.gz", fileBytes(header, bytesOf(values)));
    const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "fmri.nii.gz");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    EXPECT_EQ(read.value().volumes, 3u);
    EXPECT_NE(read.value().notice.find("1 of 3"), std::string::npos) << read.value().notice;
    // The first volume is the first 8 of the 24 samples, since x, y and z run faster than time.
    values.resize(8);
    EXPECT_EQ(samplesOf(*read.value().volume), values);
}

TEST(NiftiReader, ReadsTheOtherByteOrder)
{
    TempDir dir;
    nifti_1_header header = header1(2, 2, 1);
    std::vector<int16_t> values = {1, -2, 300, -400};
    std::vector<int16_t> swapped = values;
    // The swap works in place, so it is done on a copy and values stays in native order for the
    // comparison.
    nifti_swap_2bytes(int64_t(swapped.size()), swapped.data());
    // The header is swapped last, once its fields are final, because they can no longer be read or
    // set as numbers afterwards. The 1 names the NIfTI version whose layout is swapped.
    swap_nifti_header(&header, 1);
    write(dir / "be.nii", fileBytes(header, bytesOf(swapped)));
    const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "be.nii");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    EXPECT_EQ(samplesOf(*read.value().volume), values);
}

// Each is refused with a reason before any sample buffer is allocated.
TEST(NiftiReader, RefusesHeadersThatDoNotFitTheirFile)
{
    // Exactly one of the two adjust functions is set in each case, and which one decides the NIfTI
    // version of the file.
    struct Case {
        const char *name;
        void (*adjust1)(nifti_1_header &);
        void (*adjust2)(nifti_2_header &);
        size_t samples; // bytes actually written after the header
        const char *reason;
    };
    // 32767 cubed is about 3.5e13 samples, which 64 bits can count but the reader will not take;
    // 2^40 cubed is 2^120, which they cannot. A depth of 30000 asks for 2 × 2 × 30000 × 2 = 240000
    // bytes where 16 follow. The offset 352 is right for NIfTI-1 but lies inside the 540 bytes of
    // a NIfTI-2 header.
    const Case cases[] = {
        {"dims too large", [](nifti_1_header &h) { h.dim[1] = h.dim[2] = h.dim[3] = 32767; }, nullptr, 8,
         "more than this viewer reads"},
        {"dims overflow", nullptr, [](nifti_2_header &h) { h.dim[1] = h.dim[2] = h.dim[3] = int64_t(1) << 40; }, 8,
         "overflow"},
        {"dims beyond the file", [](nifti_1_header &h) { h.dim[3] = 30000; }, nullptr, 16, "too few"},
        {"negative dim", [](nifti_1_header &h) { h.dim[2] = -3; }, nullptr, 16, "dimension 2"},
        {"zero vox_offset", [](nifti_1_header &h) { h.vox_offset = 0; }, nullptr, 16, "vox_offset"},
        {"negative vox_offset", [](nifti_1_header &h) { h.vox_offset = -352; }, nullptr, 16, "vox_offset"},
        {"vox_offset inside the header", [](nifti_1_header &h) { h.vox_offset = 100; }, nullptr, 16, "vox_offset"},
        {"NaN vox_offset", [](nifti_1_header &h) { h.vox_offset = std::numeric_limits<float>::quiet_NaN(); }, nullptr,
         16, "vox_offset"},
        {"NIfTI-2 vox_offset inside", nullptr, [](nifti_2_header &h) { h.vox_offset = 352; }, 16, "vox_offset"},
        {"complex samples", [](nifti_1_header &h) { h.datatype = NIFTI_TYPE_COMPLEX64; }, nullptr, 64, "sample type"},
        {"two-file header", [](nifti_1_header &h) { std::memcpy(h.magic, "ni1\0", 4); }, nullptr, 16, "two-file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<uint8_t> samples(c.samples, 1);
        std::vector<uint8_t> bytes;
        if (c.adjust2) {
            nifti_2_header header = header2(2, 2, 2);
            c.adjust2(header);
            bytes = fileBytes(header, samples);
        } else {
            nifti_1_header header = header1(2, 2, 2);
            c.adjust1(header);
            bytes = fileBytes(header, samples);
        }
        // The size of a gzip file on disk is not that of its contents, so the compressed form has
        // to reach the same reason by another way than comparing file sizes.
        for (const char *name : {"bad.nii", "bad.nii.gz"}) {
            SCOPED_TRACE(name);
            std::string(name).find(".gz") != std::string::npos ? writeGzip(dir / name, bytes) : write(dir / name, bytes);
            const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / name);
            ASSERT_FALSE(read.ok());
            EXPECT_NE(read.failure().reason.find(c.reason), std::string::npos) << read.failure().reason;
        }
    }
}

TEST(NiftiReader, RefusesTruncatedAndCorruptCompressedFiles)
{
    TempDir dir;
    // 32768 samples make 65536 bytes before compression.
    const std::vector<int16_t> values = ramp(64 * 64 * 8);
    writeGzip(dir / "whole.nii.gz", fileBytes(header1(64, 64, 8), bytesOf(values)));
    std::ifstream in(dir / "whole.nii.gz", std::ios::binary);
    const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), {});
    struct Case {
        const char *name;
        size_t keep;
        bool corrupt;
    };
    // keep counts compressed bytes and must not exceed the whole file. The corrupt case keeps the
    // full length.
    for (const Case &c : {Case{"half", whole.size() / 2, false}, Case{"header only", 200, false},
                          Case{"corrupt middle", whole.size(), true}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.keep));
        // Inverting 64 bytes from the middle on changes each of them but not the length, so only
        // decompression or its checksum can reveal the damage. It needs a file of at least 128
        // bytes.
        if (c.corrupt)
            for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
                bytes[i] = uint8_t(~bytes[i]);
        write(dir / "cut.nii.gz", bytes);
        const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "cut.nii.gz");
        EXPECT_FALSE(read.ok());
    }
}

TEST(NiftiReader, RefusesWhatIsNotAFile)
{
    TempDir dir;
    // 400 bytes are more than a NIfTI-1 header takes, so this is not merely a file too short to
    // hold one.
    write(dir / "text.nii", std::vector<uint8_t>(400, 'x'));
    EXPECT_FALSE(VLNiftiReader::read(dir / "text.nii").ok());
    EXPECT_FALSE(VLNiftiReader::read(dir / "missing.nii").ok());
    // A folder may bear the right extension, so the name alone cannot decide.
    std::filesystem::create_directory(dir / "folder.nii");
    EXPECT_FALSE(VLNiftiReader::read(dir / "folder.nii").ok());
    EXPECT_FALSE(VLNiftiReader::isNiftiFile(dir / "a.nrrd"));
    EXPECT_FALSE(VLNiftiReader::isNiftiFile(dir / "a.gz"));
}

// A column whose length leaves single precision (found by fuzzing) is not a
// usable sform: the qform places the volume instead.
TEST(NiftiReader, PassesOverAnSformWhoseSpacingIsNotAFloat)
{
    TempDir dir;
    nifti_1_header header = header1(2, 2, 2);
    // Each entry fits a float, whose largest value is about 3.4e38, but the column's length is
    // 3e38 × √2, about 4.2e38, and does not.
    header.srow_x[0] = 3e38f;
    header.srow_y[0] = 3e38f;
    write(dir / "huge.nii", fileBytes(header, bytesOf(ramp(8))));
    LogCapture log;
    const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "huge.nii");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    // The fixture's qform has 1 mm voxels, so a spacing of 1 shows that it took over.
    EXPECT_FLOAT_EQ(read.value().volume->cellspaceX(), 1.0f);
    EXPECT_EQ(log.countContaining("the sform is not a usable transform"), 1u);
}
