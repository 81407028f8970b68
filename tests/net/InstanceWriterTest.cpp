/*
 * Drives VLInstanceWriter through both of its inputs, a dataset given to write() and a file's
 * bytes streamed through beginPart(), partData() and endPart(), and checks what ends up on disk.
 * The helpers build a tiny image with a chosen SOP Instance UID, turn it into a dataset or into
 * file bytes, and list or count a folder's entries. A part's bytes go to a temporary file that
 * must become "<uid>.dcm" or vanish, so the tests look at the folder as well as at the writer's
 * counters. The later tests cover broken-off streams, a missing folder, two writers at once, the
 * byte limit and the sweep of old temporaries.
 */
#include "VLInstanceWriter.h"

#include "DicomFixture.h"
#include "TempDir.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

DicomFixture fixtureWith(const std::string &sopInstanceUID)
{
    DicomFixture fixture = DicomFixture::ramp(4, 4);
    // Set after ramp() has built the fixture, so even a malformed UID reaches the dataset
    // unchanged.
    fixture.texts[DCM_SOPInstanceUID] = sopInstanceUID;
    return fixture;
}

DcmDataset *instance(const std::string &sopInstanceUID)
{
    // The tests pass this pointer straight to write() and never delete it themselves.
    auto *dataset = new DcmDataset;
    fixtureWith(sopInstanceUID).fill(*dataset);
    return dataset;
}

// The instance as a DICOM file's bytes, as a DICOMweb part brings it.
std::string fileBytes(const std::string &sopInstanceUID)
{
    TempDir scratch;
    fixtureWith(sopInstanceUID).save(scratch / "part.dcm");
    std::ifstream in(scratch / "part.dcm", std::ios::binary);
    // The empty braces make the end-of-stream iterator, so the whole file is read, NUL bytes
    // included.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Streams one part in two pieces, as the multipart reader hands them on.
bool writePart(VLInstanceWriter &writer, const std::string &bytes)
{
    // An odd size puts the extra byte in the second piece. The && chain stops at the first call
    // that returns false, so endPart() runs only after both pieces were accepted.
    const size_t half = bytes.size() / 2;
    return writer.beginPart() && writer.partData(bytes.data(), half) &&
           writer.partData(bytes.data() + half, bytes.size() - half) && writer.endPart();
}

std::vector<std::string> namesIn(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

size_t entries(const fs::path &dir)
{
    // Hidden files count too, so a leftover ".incoming-" file shows up here. The "." and ".."
    // entries are not part of the iteration.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

enum class Arrival { Dataset, Part };

struct WriteCase {
    std::string uid;
    bool written;
};

class InstanceWriterNames : public testing::TestWithParam<std::tuple<Arrival, WriteCase>> {};

// The same rule names files whichever way the instance arrives.
TEST_P(InstanceWriterNames, NamesFilesOnlyFromValidUids)
{
    const auto &[arrival, c] = GetParam();
    TempDir root;
    // The target sits one level below the root so that an escape is visible: "../x" used as a name
    // would put x.dcm in the root, and the root would then hold two entries instead of one.
    const fs::path dir = root / "study";
    fs::create_directories(dir);
    VLInstanceWriter writer(dir);
    if (arrival == Arrival::Dataset) {
        const VLResult<uint64_t> written = writer.write(instance(c.uid));
        EXPECT_EQ(written.ok(), c.written);
    } else {
        // A refused part does not stop the stream: only a folder that cannot be written does.
        EXPECT_TRUE(writePart(writer, fileBytes(c.uid)));
        EXPECT_EQ(writer.error(), "");
    }
    // One instance arrives per case, so files() and refused() always add up to 1 here.
    EXPECT_EQ(writer.files(), c.written ? 1u : 0u);
    EXPECT_EQ(writer.refused(), c.written ? 0u : 1u);
    // Nothing beside the folder, nothing temporary in it.
    EXPECT_EQ(entries(root.path()), 1u);
    EXPECT_EQ(entries(dir), c.written ? 1u : 0u);
    if (c.written) {
        DcmFileFormat file;
        EXPECT_TRUE(file.loadFile((dir / (c.uid + ".dcm")).c_str()).good());
        // bytes() must match the size on disk, whichever way the instance came in.
        EXPECT_EQ(writer.bytes(), fs::file_size(dir / (c.uid + ".dcm")));
    }
}

// Two arrivals times six UIDs gives twelve runs. The last UID has no path characters at all: it is
// refused because a DICOM UID component may not start with a zero, as "04" does.
INSTANTIATE_TEST_SUITE_P(Table, InstanceWriterNames,
                         testing::Combine(testing::Values(Arrival::Dataset, Arrival::Part),
                                          testing::Values(WriteCase{"1.2.3.4", true}, WriteCase{"1.2/../../3", false},
                                                          WriteCase{"..", false}, WriteCase{"../x", false},
                                                          WriteCase{"1.2.3/4", false},
                                                          WriteCase{"1.2.3.04", false})));

// The refused part comes first, so the test also shows that the writer's state is fit for the next
// beginPart().
TEST(InstanceWriter, RefusesAPartThatIsNotAnInstanceAndGoesOn)
{
    TempDir dir;
    VLInstanceWriter writer(dir.path());
    EXPECT_TRUE(writePart(writer, "not DICOM at all"));
    EXPECT_TRUE(writePart(writer, fileBytes("1.2.3")));
    EXPECT_EQ(writer.refused(), 1u);
    EXPECT_EQ(writer.files(), 1u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"1.2.3.dcm"});
}

TEST(InstanceWriter, AbandonedPartLeavesNothing)
{
    TempDir dir;
    const std::string bytes = fileBytes("1.2.3");
    {
        VLInstanceWriter writer(dir.path());
        ASSERT_TRUE(writer.beginPart());
        // Ten bytes end inside the 128-byte preamble of a DICOM file, so the part is far from
        // complete when it is dropped.
        ASSERT_TRUE(writer.partData(bytes.data(), 10));
        writer.abandonPart();
        // Checked while the writer still lives: abandonPart() itself must delete the file, not the
        // destructor.
        EXPECT_EQ(entries(dir.path()), 0u);
        // A part still open when the writer goes (a stream that broke off).
        ASSERT_TRUE(writer.beginPart());
        ASSERT_TRUE(writer.partData(bytes.data(), 10));
    }
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(InstanceWriter, SaysWhyAFolderCannotBeWritten)
{
    TempDir root;
    // Only the path is formed; the folder is never created, so opening a file in it fails.
    const fs::path missing = root / "missing";
    VLInstanceWriter writer(missing);
    EXPECT_FALSE(writer.beginPart());
    EXPECT_EQ(writer.error(), "cannot write in " + missing.string() + ": No such file or directory");
    const VLResult<uint64_t> written = writer.write(instance("1.2.3"));
    ASSERT_FALSE(written.ok());
    // rfind() with position 0 matches only at the start, so this compares the prefix and leaves
    // the system's own reason after the colon open.
    EXPECT_EQ(written.failure().reason.rfind("cannot write " + (missing / "1.2.3.dcm").string() + ": ", 0), 0u)
        << written.failure().reason;
    // Two calls failed but the count is 1: a beginPart() that cannot open its file is not an
    // instance refused.
    EXPECT_EQ(writer.refused(), 1u);
}

// Two retrieves into one folder at once: their temporary files never share a
// name, both instances arrive, and a sweep meanwhile spares them.
TEST(InstanceWriter, WritersInOneProcessNeverShareATemporaryName)
{
    TempDir dir;
    const std::string first = fileBytes("1.2.3.1");
    const std::string second = fileBytes("1.2.3.2");
    VLInstanceWriter one(dir.path());
    VLInstanceWriter other(dir.path());
    ASSERT_TRUE(one.beginPart());
    ASSERT_TRUE(other.beginPart());
    // Both parts are open at this point, so the list holds two names only if the writers chose
    // different ones.
    const std::vector<std::string> temporaries = namesIn(dir.path());
    ASSERT_EQ(temporaries.size(), 2u);
    for (const std::string &name : temporaries)
        EXPECT_EQ(name.rfind(".incoming-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    // The sweep must tell files of this running process from stale ones; the process id in the
    // name is what differs from the names swept in RemovesTemporariesLeftBehind.
    VLInstanceWriter::removeTemporaries(dir.path());
    EXPECT_EQ(namesIn(dir.path()), temporaries);
    ASSERT_TRUE(one.partData(first.data(), first.size()) && one.endPart());
    ASSERT_TRUE(other.partData(second.data(), second.size()) && other.endPart());
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"1.2.3.1.dcm", "1.2.3.2.dcm"}));
}

TEST(InstanceWriter, RefusesWhatWouldPassItsByteLimit)
{
    TempDir dir;
    VLInstanceWriter writer(dir.path());
    // A DICOM file has 132 bytes of preamble and prefix before its first element, so 100 bytes is
    // too little for any instance.
    writer.setByteLimit(100);
    EXPECT_FALSE(writer.write(instance("1.2.3")).ok());
    // overLimit() lets a caller tell this refusal from one caused by a bad UID or a bad file.
    EXPECT_TRUE(writer.overLimit());
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(InstanceWriter, RemovesTemporariesLeftBehind)
{
    TempDir dir;
    // Another process's, and one from before parts were named like instances.
    std::ofstream(dir / ".incoming-1-0").put('x');
    std::ofstream(dir / ".incoming-a1B2c3.part").put('x');
    std::ofstream(dir / "1.2.3.dcm").put('x');
    VLInstanceWriter::removeTemporaries(dir.path());
    // The finished instance holds just one byte, so the sweep must go by name and not by content.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"1.2.3.dcm"});
}

} // namespace
