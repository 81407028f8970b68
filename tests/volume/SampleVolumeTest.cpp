/*
 * Checks how the bundled sample volume is found, read, shared and released, and that VLData keeps
 * what its setters are given. The fixture points VLSampleVolume at a temporary directory; a test
 * writes a sparse file there and only then calls VLData::initWithBundle. The resource directory
 * and the read count are static state that outlives a test, so the fixture clears the first and
 * the tests compare the second with its earlier value.
 */
#include "LogCapture.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLSampleVolume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// A sample file of the full length without writing 243 MB: a sparse file of
// zeros with a few marked samples.
void writeSparseSample(const std::filesystem::path &file, uint64_t length,
                       const std::vector<std::pair<uint64_t, uint16_t>> &samples)
{
    { std::ofstream create(file, std::ios::binary); }
    // The file has to exist before it can be resized, hence the empty one created above. The added
    // length reads back as zeros.
    std::filesystem::resize_file(file, length);
    // Opening for both reading and writing keeps the contents; an output stream alone would cut
    // the file back to zero length.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto &[offset, value] : samples) {
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(reinterpret_cast<const char *>(&value), 2);
    }
}

uint16_t sampleAt(const VLData &volume, uint64_t x, uint64_t y, uint64_t z)
{
    // The offset is in bytes: in a 512 × 512 plane, (1, 0, 0) is at 2, (0, 1, 0) at 1024 and (0,
    // 0, 1) at 524288.
    const uint64_t offset = (z * volume.height() * volume.width() + y * volume.width() + x) * 2;
    uint16_t value = 0;
    std::memcpy(&value, volume.data()->data() + offset, 2);
    return value;
}

bool allZero(const VLBuffer &buffer)
{
    // One block of zeros, 1 MiB long and built once, is compared with the buffer piece by piece,
    // which avoids a second buffer of the full size.
    static const std::vector<uint8_t> zeros(1 << 20, 0);
    for (size_t offset = 0; offset < buffer->size(); offset += zeros.size()) {
        // The last piece may be shorter: 242745344 bytes make 231 full blocks and one of 524288
        // bytes. An empty buffer counts as all zero, so callers check the size separately.
        const size_t length = std::min(zeros.size(), buffer->size() - offset);
        if (std::memcmp(buffer->data() + offset, zeros.data(), length) != 0)
            return false;
    }
    return true;
}

class SampleVolumeTest : public ::testing::Test {
protected:
    void SetUp() override { VLSampleVolume::setResourceDirectory(dir.path()); }
    // The directory is a static setting, so it is cleared here to keep later tests from searching
    // this test's temporary directory.
    void TearDown() override { VLSampleVolume::setResourceDirectory({}); }

    std::filesystem::path sampleFile() const { return dir / VLSampleVolume::fileName; }

    // googletest builds a new fixture object for each test, so no sample file carries over from
    // one to the next.
    TempDir dir;
};

} // namespace

TEST_F(SampleVolumeTest, HasTheSampleSizeSpacingAndLayout)
{
    // The length is 512 × 512 × 463 samples of 2 bytes. The three marks are the second sample
    // along x, y and z, each with its own value, so a mixed-up axis order shows.
    writeSparseSample(sampleFile(), 242745344, {{2, 0x0101}, {1024, 0x0202}, {524288, 0x0303}});
    const std::shared_ptr<VLData> volume = VLData::initWithBundle();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->width(), 512u);
    EXPECT_EQ(volume->height(), 512u);
    EXPECT_EQ(volume->depth(), 463u);
    EXPECT_EQ(volume->cellspaceX(), 0.625f);
    EXPECT_EQ(volume->cellspaceY(), 0.625f);
    EXPECT_EQ(volume->cellspaceZ(), 1.0f);
    ASSERT_TRUE(volume->data());
    EXPECT_EQ(volume->data()->size(), 242745344u);
    EXPECT_EQ(sampleAt(*volume, 0, 0, 0), 0);
    EXPECT_EQ(sampleAt(*volume, 1, 0, 0), 0x0101);
    EXPECT_EQ(sampleAt(*volume, 0, 1, 0), 0x0202);
    EXPECT_EQ(sampleAt(*volume, 0, 0, 1), 0x0303);
}

TEST_F(SampleVolumeTest, IsReadOnceAndSharedAfterwards)
{
    writeSparseSample(sampleFile(), 242745344, {});
    // The count runs on across tests in the same process, so only the difference means anything.
    const int readsBefore = VLSampleVolume::readCount();
    const std::shared_ptr<VLData> first = VLData::initWithBundle();
    const std::shared_ptr<VLData> second = VLData::initWithBundle();
    EXPECT_EQ(VLSampleVolume::readCount(), readsBefore + 1);
    // Each call gives its own VLData, so setting a field on one leaves the other alone; only the
    // bytes are shared.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->data(), second->data()) << "the same bytes, not a copy";
}

// A study that replaces the sample everywhere lets its 240 MB go; the sample
// shown again later is read again.
TEST_F(SampleVolumeTest, IsLetGoWhenNoVolumeHoldsIt)
{
    writeSparseSample(sampleFile(), 242745344, {});
    const int readsBefore = VLSampleVolume::readCount();
    // The temporary volume is destroyed at the end of this statement, and a weak_ptr keeps nothing
    // alive. The bytes therefore expire unless something else still owns them.
    std::weak_ptr<const VLBytes> bytes = VLData::initWithBundle()->data();
    EXPECT_TRUE(bytes.expired());
    EXPECT_EQ(VLData::initWithBundle()->data()->size(), 242745344u);
    EXPECT_EQ(VLSampleVolume::readCount(), readsBefore + 2);
}

TEST_F(SampleVolumeTest, MissingOrShortFileGivesAnAllZeroVolumeAndOneLine)
{
    struct Case {
        const char *label;
        int64_t length; // -1: no file
        const char *logged;
    } cases[] = {
        {"missing", -1, "was not found"},
        {"short", 242745342, "holds 242745342 bytes, fewer than 242745344"},
        {"empty", 0, "holds 0 bytes"},
    };
    for (const Case &c : cases) {
        // Clears the file of the previous case; removing a file that does not exist is not an
        // error.
        std::filesystem::remove(sampleFile());
        if (c.length > 0)
            writeSparseSample(sampleFile(), static_cast<uint64_t>(c.length), {{0, 7}});
        else if (c.length == 0)
            writeSparseSample(sampleFile(), 0, {});
        VLSampleVolume::setResourceDirectory(dir.path());
        // The capture has to exist before the load, which is when the line is logged.
        LogCapture log;
        const std::shared_ptr<VLData> volume = VLData::initWithBundle();
        ASSERT_TRUE(volume->data()) << c.label;
        EXPECT_EQ(volume->data()->size(), 242745344u) << c.label;
        // The short file begins with the sample 7, so this also shows that none of a short file's
        // contents reach the volume.
        EXPECT_TRUE(allZero(volume->data())) << c.label;
        EXPECT_EQ(volume->depth(), 463u) << c.label;
        // The count is asserted first because the next line reads the first entry.
        ASSERT_EQ(log.lines().size(), 1u) << c.label;
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
    }
}

TEST(SampleVolumeSearch, LooksBesideTheExecutableThenInShare)
{
    VLSampleVolume::setResourceDirectory({});
    const std::vector<std::filesystem::path> directories = VLSampleVolume::searchDirectories();
    ASSERT_EQ(directories.size(), 2u);
    // On Linux this link names the running test binary. An executable /usr/bin/x should give
    // /usr/bin, then /usr/share/vlview.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(directories[0], executable.parent_path());
    EXPECT_EQ(directories[1], executable.parent_path().parent_path() / "share" / "vlview");
}

TEST(VLDataTest, SettersStoreOnlyTheirOwnField)
{
    VLData volume;
    volume.setWidth(3);
    volume.setHeight(2);
    volume.setDepth(1);
    volume.setCellspaceX(0.5f);
    volume.setCellspaceY(0.25f);
    volume.setCellspaceZ(2.0f);
    const VLBuffer buffer = VLBytes::copyOf("abcdefghijkl", 12);
    volume.setData(buffer);
    // Two bytes are too few for 3 × 2 × 1 samples, which need 12. The setter takes them anyway and
    // leaves the sizes as they were.
    volume.setData(VLBytes::copyOf("ab", 2));
    EXPECT_EQ(volume.width(), 3u);
    EXPECT_EQ(volume.height(), 2u);
    EXPECT_EQ(volume.depth(), 1u);
    EXPECT_EQ(volume.data()->size(), 2u);
    volume.setData(buffer);
    EXPECT_EQ(volume.data(), buffer) << "setting data shares the buffer";
    EXPECT_EQ(volume.cellspaceX(), 0.5f);
    EXPECT_EQ(volume.cellspaceY(), 0.25f);
    EXPECT_EQ(volume.cellspaceZ(), 2.0f);
}

TEST_F(SampleVolumeTest, IsAnAxialStackAtTheOrigin)
{
    writeSparseSample(sampleFile(), 242745344, {});
    const std::shared_ptr<VLData> volume = VLData::initWithBundle();
    EXPECT_EQ(volume->origin(), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(volume->direction(), (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The two questions are separate: an identity direction counts as set, yet the sample claims
    // no patient orientation.
    EXPECT_TRUE(volume->hasDirection());
    EXPECT_FALSE(volume->hasPatientOrientation()) << "the sample's identity is a stand-in";
}

TEST(VLDataTest, GeometryIsStoredAsSetAndAbsentUntilSet)
{
    VLData volume;
    EXPECT_FALSE(volume.hasDirection());
    volume.setOrigin({-120.5, 33.25, 7.0});
    // Three unit vectors, the third being the cross product of the first two. The matrix differs
    // from both the identity and its own transpose, so a default or swapped layout would be
    // noticed.
    volume.setDirection({0, 1, 0, 0, 0, -1, -1, 0, 0});
    EXPECT_EQ(volume.origin(), (std::array<double, 3>{-120.5, 33.25, 7.0}));
    EXPECT_EQ(volume.direction(), (std::array<double, 9>{0, 1, 0, 0, 0, -1, -1, 0, 0}));
    EXPECT_TRUE(volume.hasDirection());
    EXPECT_TRUE(volume.hasPatientOrientation());
    // Setting origin and direction leaves the spacing alone, which stays zero until it is set.
    EXPECT_EQ(volume.cellspaceZ(), 0.0f);
}
