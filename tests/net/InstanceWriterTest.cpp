#include "VLInstanceWriter.h"

#include "DicomFixture.h"
#include "TempDir.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

DcmDataset *instance(const std::string &sopInstanceUID)
{
    DicomFixture fixture = DicomFixture::ramp(4, 4);
    fixture.texts[DCM_SOPInstanceUID] = sopInstanceUID;
    auto *dataset = new DcmDataset;
    fixture.fill(*dataset);
    return dataset;
}

size_t entries(const fs::path &dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

struct WriteCase {
    std::string uid;
    bool written;
};

class InstanceWriterNames : public testing::TestWithParam<WriteCase> {};

TEST_P(InstanceWriterNames, NamesFilesOnlyFromValidUids)
{
    TempDir root;
    const fs::path dir = root / "study";
    fs::create_directories(dir);
    VLInstanceWriter writer(dir);
    const VLResult<uint64_t> written = writer.write(instance(GetParam().uid));
    EXPECT_EQ(written.ok(), GetParam().written);
    EXPECT_EQ(writer.files(), GetParam().written ? 1u : 0u);
    EXPECT_EQ(writer.refused(), GetParam().written ? 0u : 1u);
    // Nothing beside the folder, nothing temporary in it.
    EXPECT_EQ(entries(root.path()), 1u);
    EXPECT_EQ(entries(dir), GetParam().written ? 1u : 0u);
    if (GetParam().written) {
        DcmFileFormat file;
        EXPECT_TRUE(file.loadFile((dir / (GetParam().uid + ".dcm")).c_str()).good());
        EXPECT_EQ(writer.bytes(), fs::file_size(dir / (GetParam().uid + ".dcm")));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InstanceWriterNames,
                         testing::Values(WriteCase{"1.2.3.4", true}, WriteCase{"1.2/../../3", false},
                                         WriteCase{"..", false}, WriteCase{"../x", false},
                                         WriteCase{"1.2.3/4", false}, WriteCase{"1.2.3.04", false}));

TEST(InstanceWriter, RefusesWhatWouldPassItsByteLimit)
{
    TempDir dir;
    VLInstanceWriter writer(dir.path());
    writer.setByteLimit(100);
    EXPECT_FALSE(writer.write(instance("1.2.3")).ok());
    EXPECT_TRUE(writer.overLimit());
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(InstanceWriter, RemovesTemporariesLeftBehind)
{
    TempDir dir;
    std::ofstream(dir / ".incoming-1-0").put('x');
    std::ofstream(dir / "1.2.3.dcm").put('x');
    VLInstanceWriter::removeTemporaries(dir.path());
    EXPECT_FALSE(fs::exists(dir / ".incoming-1-0"));
    EXPECT_TRUE(fs::exists(dir / "1.2.3.dcm"));
}

} // namespace
