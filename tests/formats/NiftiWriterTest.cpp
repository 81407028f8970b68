/*
 * Writes volumes with VLNiftiWriter and reads them back in two independent ways, through
 * VLNiftiReader and the NIfTI library, so an error shared by writer and reader would still show.
 * Failed writes are judged by what the folder holds afterwards: an entry too many is a temporary
 * file left behind. Faults injected into the compressing threads are global to the writer and last
 * only for a scope. The remaining tests cover the atomic file, the sidecar's JSON, and DICOM
 * stacks scanned, loaded and then written.
 */
#include "DicomFixture.h"
#include "NiftiFixture.h"
#include "TempDir.h"
#include "VLAtomicFile.h"
#include "VLNiftiReader.h"
#include "VLNiftiSidecar.h"
#include "VLNiftiWriter.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <nifti2_io.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>

namespace {

// An oblique volume with a value map, as a NRRD or NIfTI import leaves one.
std::shared_ptr<VLData> obliqueVolume(uint64_t width, uint64_t height, uint64_t depth)
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(width);
    volume->setHeight(height);
    volume->setDepth(depth);
    volume->setCellspaceX(0.7f);
    volume->setCellspaceY(0.8f);
    volume->setCellspaceZ(2.5f);
    // Row and column are turned by 0.3 radians about z. Since cos² + sin² = 1 they stay unit
    // vectors at right angles, which a qform needs, as its quaternion can hold a rotation but no
    // shear.
    const double c = std::cos(0.3), s = std::sin(0.3);
    volume->setDirection({c, s, 0, -s, c, 0, 0, 0, 1});
    volume->setOrigin({-120.5, 88.25, -40});
    volume->setValueMap({0.5, -1024});
    const uint64_t count = width * height * depth;
    auto bytes = VLBytes::allocate(count * 2);
    auto *samples = reinterpret_cast<int16_t *>(bytes->mutableData());
    // The values cycle from -1000 to 2999. The subtraction is unsigned and wraps for small i, and
    // the cast to int16 brings the negative value back: i = 0 gives -1000.
    for (uint64_t i = 0; i < count; ++i)
        samples[i] = int16_t((i * 37) % 4000 - 1000);
    volume->setData(bytes);
    return volume;
}

// The raw bytes, two for each sample, so a comparison is exact and does not involve the value map.
std::vector<uint8_t> samplesOf(const VLData &volume)
{
    const uint8_t *first = volume.data()->data();
    return {first, first + volume.width() * volume.height() * volume.depth() * 2};
}

// A file that cannot be opened gives an empty string.
std::string contents(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts files and folders directly inside, without descending.
size_t entries(const std::filesystem::path &folder)
{
    return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

// What is written reads back the same through this reader and the library;
// the compressed case spans several gzip members.
TEST(NiftiWriter, WritesWhatTheReaderAndTheLibraryReadBack)
{
    for (const char *name : {"out.nii", "out.nii.gz"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        // 300 × 200 × 160 samples of two bytes are 19.2 million bytes, enough for more than one
        // gzip member.
        const auto volume = obliqueVolume(300, 200, 160);
        const VLResult<VLNiftiWriter::Written> written = VLNiftiWriter::write(*volume, dir / name);
        ASSERT_TRUE(written.ok()) << written.failure().reason;
        EXPECT_EQ(written.value().bytes, 300u * 200 * 160 * 2);
        EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";

        const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / name);
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        const VLData &back = *read.value().volume;
        EXPECT_EQ(samplesOf(back), samplesOf(*volume));
        EXPECT_NEAR(back.valueMap().slope, 0.5, 1e-9);
        EXPECT_NEAR(back.valueMap().intercept, -1024, 1e-9);
        EXPECT_NEAR(back.cellspaceX(), 0.7, 1e-5);
        EXPECT_NEAR(back.cellspaceZ(), 2.5, 1e-5);
        // The header stores the offsets in single precision, so the origin is compared less
        // tightly than the slope 0.5 and the intercept -1024, which a float holds exactly.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(back.origin()[i], volume->origin()[i], 1e-4);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(back.direction()[i], volume->direction()[i], 1e-6);

        // The library's own reading: both transforms set and in agreement.
        nifti_image *image = nifti_image_read((dir / name).c_str(), 1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->nifti_type, NIFTI_FTYPE_NIFTI1_1);
        EXPECT_EQ(image->datatype, NIFTI_TYPE_INT16);
        EXPECT_EQ(image->sform_code, NIFTI_XFORM_SCANNER_ANAT);
        EXPECT_EQ(image->qform_code, NIFTI_XFORM_SCANNER_ANAT);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column) {
                // The qform is rebuilt from a quaternion and the voxel sizes, so it meets the
                // sform only within rounding.
                EXPECT_NEAR(image->qto_xyz.m[row][column], image->sto_xyz.m[row][column], 1e-3);
                // affine is row by row with four columns, so row 1, column 3 is element 7. The
                // tight margin means it must report the numbers as rounded to the header's single
                // precision, since 0.7 × cos(0.3) in double precision would differ by more.
                EXPECT_NEAR(image->sto_xyz.m[row][column], written.value().affine[size_t(row * 4 + column)], 1e-9);
            }
        // DICOM's x (left) is NIfTI's -x: the row cosine (cos, sin, 0) in RAS.
        EXPECT_NEAR(image->sto_xyz.m[0][0], -0.7 * std::cos(0.3), 1e-5);
        EXPECT_NEAR(image->sto_xyz.m[1][0], -0.7 * std::sin(0.3), 1e-5);
        // The origin's x and y change sign on the way from LPS to RAS: -120.5 becomes 120.5 and
        // 88.25 becomes -88.25.
        EXPECT_NEAR(image->sto_xyz.m[0][3], 120.5, 1e-4);
        EXPECT_NEAR(image->sto_xyz.m[1][3], -88.25, 1e-4);
        EXPECT_EQ(std::memcmp(image->data, volume->data()->data(), 300u * 200 * 160 * 2), 0);
        nifti_image_free(image);
    }
}

TEST(NiftiWriter, WritesNoPatientAxesForAVolumeWithoutThem)
{
    TempDir dir;
    auto volume = obliqueVolume(4, 4, 4);
    // This takes the orientation away and leaves spacing and origin set, so they alone must not
    // make the writer claim patient axes.
    volume->setDirection({});
    ASSERT_TRUE(VLNiftiWriter::write(*volume, dir / "plain.nii").ok());
    // The 0 reads the header only, which is enough for the two codes.
    nifti_image *image = nifti_image_read((dir / "plain.nii").c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sform_code, 0);
    EXPECT_EQ(image->qform_code, 0);
    nifti_image_free(image);
}

// A failed write leaves the earlier file whole and no temporary file behind.
TEST(NiftiWriter, FailsWithoutTouchingWhatWasThere)
{
    TempDir dir;
    std::ofstream(dir / "kept.nii") << "earlier";
    auto volume = obliqueVolume(4, 4, 4);
    volume->setData(VLBytes::allocate(10)); // fewer samples than its size says
    // The size asks for 4 × 4 × 4 × 2 = 128 bytes and the buffer has 10.
    EXPECT_FALSE(VLNiftiWriter::write(*volume, dir / "kept.nii").ok());
    EXPECT_EQ(contents(dir / "kept.nii"), "earlier");
    // The target's folder does not exist, and the writer must not create it: the count below still
    // finds kept.nii alone.
    EXPECT_FALSE(VLNiftiWriter::write(*obliqueVolume(2, 2, 2), dir / "no folder" / "x.nii").ok());
    EXPECT_EQ(entries(dir.path()), 1u);
}

namespace {

// Leaves the writer as it found it, whatever the test does.
struct InjectedFaults {
    explicit InjectedFaults(VLNiftiWriter::WorkerFaults faults) { VLNiftiWriter::setWorkerFaults(faults); }
    // Runs on a failed assertion and on an exception too, so later tests in the same process never
    // meet these faults.
    ~InjectedFaults() { VLNiftiWriter::setWorkerFaults({}); }
};

// The injected functions capture nothing, so what they share with the tests lives here.
// callingThread is set before the write starts a helper and only read afterwards, so it needs no
// atomic.
std::thread::id callingThread;
std::atomic<bool> helperFailed{false};
std::atomic<int> refusals{0};

} // namespace

// Two gzip members, so a second thread has one to take.
TEST(NiftiWriter, NoThreadToBeHadCompressesOnTheCallingThread)
{
    TempDir dir;
    const auto volume = obliqueVolume(300, 200, 160);
    refusals = 0;
    {
        // The first fault runs where a helper is about to be started and throws what std::thread
        // throws when the system has none to give. The second, run by the compressing threads, is
        // left unset.
        const InjectedFaults refused({[] {
                                          ++refusals;
                                          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                                      },
                                      nullptr});
        const VLResult<VLNiftiWriter::Written> written = VLNiftiWriter::write(*volume, dir / "out.nii.gz");
        ASSERT_TRUE(written.ok()) << written.failure().reason;
    }
    // After one refusal the writer stops asking and compresses alone. On a single core it does not
    // ask at all, so there is nothing to count.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_EQ(refusals.load(), 1);
    }
    const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "out.nii.gz");
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    EXPECT_EQ(samplesOf(*read.value().volume), samplesOf(*volume));
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
}

TEST(NiftiWriter, ACompressingThreadOutOfMemoryReachesTheCallerAndLeavesNoFile)
{
    // Without a helper the calling thread would wait below for a failure that never comes.
    // hardware_concurrency may also return 0 when the number is unknown, which skips as well.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the writer starts no second thread";
    TempDir dir;
    const auto volume = obliqueVolume(300, 200, 160);
    callingThread = std::this_thread::get_id();
    // Reset before the write, since a repeated run in the same process would find it true and the
    // calling thread would not wait.
    helperFailed = false;
    {
        // A helper runs out of memory. The calling thread waits for that
        // before its first member, so the helper always has one to fail on.
        const InjectedFaults exhausted({nullptr, [] {
                                            if (std::this_thread::get_id() == callingThread) {
                                                // Blocks only while the flag is still false, so a
                                                // helper that failed earlier is not missed.
                                                helperFailed.wait(false);
                                                return;
                                            }
                                            // The flag is set before the notification and both
                                            // come before the throw; otherwise the calling thread
                                            // could sleep on.
                                            helperFailed = true;
                                            helperFailed.notify_all();
                                            throw std::bad_alloc();
                                        }});
        // The exception is thrown on a helper and has to be carried over to the thread that called
        // write.
        EXPECT_THROW(VLNiftiWriter::write(*volume, dir / "out.nii.gz"), std::bad_alloc);
    }
    EXPECT_EQ(entries(dir.path()), 0u) << "neither the file nor a temporary one";
    // The process goes on, and the next write is whole.
    ASSERT_TRUE(VLNiftiWriter::write(*volume, dir / "out.nii.gz").ok());
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, AppearsOnlyWhenCommitted)
{
    TempDir dir;
    std::ofstream(dir / "f.txt") << "old";
    {
        VLAtomicFile file(dir / "f.txt");
        ASSERT_TRUE(file.problem().empty()) << file.problem();
        ASSERT_TRUE(file.write("new", 3));
        EXPECT_EQ(contents(dir / "f.txt"), "old");
        // The old file and the temporary one beside it, which holds the new text until commit.
        EXPECT_EQ(entries(dir.path()), 2u);
    } // dropped without commit
    // Leaving the scope discarded the temporary file and did not touch the target.
    EXPECT_EQ(contents(dir / "f.txt"), "old");
    EXPECT_EQ(entries(dir.path()), 1u);

    VLAtomicFile file(dir / "f.txt");
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit()) << file.problem();
    EXPECT_EQ(contents(dir / "f.txt"), "new");
    EXPECT_EQ(entries(dir.path()), 1u);
    // A late write must be refused, as the text is already in place under its final name.
    EXPECT_FALSE(file.write("more", 4)) << "closed once committed";
}

TEST(NiftiSidecar, UsesDcm2niixKeysAndLeavesOutWhatIsUnknown)
{
    VLNiftiSidecar sidecar;
    sidecar.modality = "MR";
    // Holds both a quotation mark and a backslash, each of which JSON requires to be escaped.
    sidecar.seriesDescription = "t1 \"fast\"\\x";
    sidecar.repetitionTime = 2.3;
    sidecar.windowCenter = 40;
    sidecar.windowWidth = 400;
    // Fields that were not set yield no key, rather than an empty or zero one, and the last entry
    // has no comma after it.
    EXPECT_EQ(sidecar.json(), "{\n\t\"Modality\": \"MR\",\n\t\"SeriesDescription\": \"t1 \\\"fast\\\"\\\\x\",\n"
                              "\t\"RepetitionTime\": 2.3,\n\t\"WindowCenter\": 40,\n\t\"WindowWidth\": 400\n}\n");
    // The whole .nii.gz goes, but the dot in b.c belongs to the name and stays.
    EXPECT_EQ(VLNiftiSidecar::pathFor("/a/b.c.nii.gz"), "/a/b.c.json");
    EXPECT_EQ(VLNiftiSidecar::pathFor("/a/b.nii"), "/a/b.json");
    EXPECT_EQ(VLNiftiSidecar{}.json(), "{\n}\n");
}

namespace {

// A two-slice PET stack whose activity (stored × 3) does not fit 16 bits, or
// a CT stack whose Hounsfield units do, loaded as the viewer loads it.
VLStackLoad::Loaded dicomStack(const TempDir &dir, const char *slope, const char *intercept)
{
    for (int slice = 0; slice < 2; ++slice) {
        DicomFixture fixture = DicomFixture::ramp(2, 2);
        // The first word differs between slices, 30000 and 29999. At slope 3 it becomes 90000,
        // beyond the int16 limit of 32767; at intercept -1024 it becomes 28976, which fits.
        fixture.words = {uint16_t(30000 - slice), 0, 100, 4095};
        // Both slices share one series UID and orientation and lie 3 mm apart, so that the scan
        // joins them into one stack.
        fixture.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.8.1";
        fixture.texts[DCM_InstanceNumber] = std::to_string(slice + 1);
        fixture.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(3 * slice);
        fixture.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
        fixture.texts[DCM_RescaleSlope] = slope;
        fixture.texts[DCM_RescaleIntercept] = intercept;
        fixture.save(dir / ("s" + std::to_string(slice) + ".dcm"));
    }
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    // Any other number of stacks returns an empty result, which the caller catches by asserting
    // that the volume is not null.
    if (stacks.size() != 1)
        return {};
    return VLStackLoad::load(stacks[0]);
}

} // namespace

// A DICOM stack keeps its value map in scl_slope and scl_inter, as a NRRD
// volume does: the library reads the file's samples back as the scanner's
// values; a stack that fits 16 bits is written with the identity.
TEST(NiftiWriter, ADicomStacksValueMapGoesToTheScaleFields)
{
    // values follow the four words of slice 0, so 4095 appears as 12285 at slope 3 and as 3071 at
    // intercept -1024.
    const struct {
        const char *what;
        const char *slope;
        const char *intercept;
        std::array<double, 4> values; // of the first slice
        bool identity;
    } cases[] = {
        {"PET", "3", "0", {90000, 0, 300, 12285}, false},
        {"CT", "1", "-1024", {28976, -1024, -924, 3071}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const VLStackLoad::Loaded loaded = dicomStack(dir, c.slope, c.intercept);
        ASSERT_NE(loaded.volume, nullptr);
        const VLValueMap &map = loaded.volume->valueMap();
        // For the CT stack the rescale is already worked into the stored samples, so its map is
        // the identity although the slices had an intercept of -1024.
        EXPECT_EQ(map.isIdentity(), c.identity);
        const VLResult<VLNiftiWriter::Written> written = VLNiftiWriter::write(*loaded.volume, dir / "out.nii");
        ASSERT_TRUE(written.ok()) << written.failure().reason;

        nifti_image *image = nifti_image_read((dir / "out.nii").c_str(), 1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->datatype, NIFTI_TYPE_INT16);
        // Compared exactly, because rounding the map to single precision is the only change
        // allowed on the way into the header.
        EXPECT_EQ(image->scl_slope, float(map.slope));
        EXPECT_EQ(image->scl_inter, float(map.intercept));
        const auto *samples = static_cast<const int16_t *>(image->data);
        // The header holds single precision: a few of its steps besides the sample's half.
        const double tolerance = c.identity ? 0.0 : map.slope * 0.5 + std::fabs(map.intercept) * 1e-7 + 1e-3;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(double(samples[i]) * image->scl_slope + image->scl_inter, c.values[i], tolerance) << i;
        nifti_image_free(image);

        const VLResult<VLNiftiVolume> read = VLNiftiReader::read(dir / "out.nii");
        ASSERT_TRUE(read.ok()) << read.failure().reason;
        EXPECT_NEAR(read.value().volume->valueMap().slope, map.slope, map.slope * 1e-6);
        // The margin scales with the intercept, so an intercept of zero has to come back as
        // exactly zero.
        EXPECT_NEAR(read.value().volume->valueMap().intercept, map.intercept, std::fabs(map.intercept) * 1e-6);
    }
}
