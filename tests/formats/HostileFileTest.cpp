// Files that are not what their names say: FIFOs where slices, headers and
// data files are expected, and files far larger than the volume they describe.
// Each read runs in a guarded child, so a read that blocks fails the test
// instead of hanging the suite, and a read that takes memory by the file's
// size fails against the child's address-space limit.

#include "FileListLoad.h"
#include "GuardedChild.h"
#include "LogCapture.h"
#include "NrrdCompressFixture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLDicomFile.h"
#include "VLNrrdImport.h"
#include "VLSeriesFileList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Less than any of the crafted files, more than a small volume needs (the
// byte arena alone reserves 32 MiB chunks).
constexpr uint64_t headroom = 64u << 20;

void writeFile(const fs::path &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

void makeFifo(const fs::path &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

const std::string header2x2x2 = "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n";
const std::string samples = "0123456789abcdef";

void expectSucceeded(const GuardedChild::Outcome &outcome, const std::string &label)
{
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << label << ": " << outcome.describe();
}

} // namespace

TEST(HostileFile, AFifoInPlaceOfAFileIsRefusedWithoutBlocking)
{
    TempDir dir;
    writeSeries(dir.path(), 2);
    makeFifo(dir / "x.dcm");
    makeFifo(dir / "fifo.nrrd");
    makeFifo(dir / "fifo.raw");
    writeFile(dir / "head.nrrd", header2x2x2);
    const struct {
        const char *label;
        std::function<bool(const LogCapture &)> refused; // runs in the child
    } cases[] = {
        {"a FIFO named x.dcm in a folder",
         [&](const LogCapture &log) {
             const std::vector<std::filesystem::path> files = VLSeriesFileList::collect(dir.path());
             return files.size() == 3 && loadFileList(files).slices == 2 &&
                    log.countContaining("x.dcm was left out: it gives no slice (cannot be read: a FIFO") == 1;
         }},
        {"a FIFO given as the DICOM path",
         [&](const LogCapture &) {
             std::string failure;
             return !VLDicomFile::initWithDCMFile3((dir / "x.dcm").string(), &failure) &&
                    failure == "cannot be read: a FIFO, not a regular file";
         }},
        {"a FIFO as NRRD header",
         [&](const LogCapture &log) {
             return !VLNrrdImport::import(dir / "fifo.nrrd", dir / "fifo.raw") &&
                    log.countContaining("cannot be read (a FIFO, not a regular file)") == 1;
         }},
        {"a FIFO as NRRD data file",
         [&](const LogCapture &log) {
             return !VLNrrdImport::import(dir / "head.nrrd", dir / "fifo.raw") &&
                    log.countContaining("fifo.raw cannot be read (a FIFO, not a regular file)") == 1;
         }},
    };
    for (const auto &c : cases) {
        const GuardedChild::Outcome outcome = GuardedChild::run([&] {
            LogCapture log;
            return c.refused(log) ? 0 : 1;
        });
        expectSucceeded(outcome, c.label);
    }
}

TEST(HostileFile, AHeaderOfManyLinesIsRefusedWithinBoundedMemory)
{
    const struct {
        const char *label;
        std::string line;
        const char *logged;
    } cases[] = {
        {"newlines", "\n", "its first line is blank"},
        {"comment lines", "#\n", "its header is longer than 1 MiB"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        {
            std::ofstream out(dir / "head.nrrd", std::ios::binary);
            std::string chunk;
            while (chunk.size() < (1u << 20))
                chunk += c.line;
            for (int i = 0; i < 80; ++i)
                out << chunk;
        }
        const GuardedChild::Outcome outcome = GuardedChild::run(
            [&] {
                LogCapture log;
                return !VLNrrdImport::readHeader(dir / "head.nrrd") && log.countContaining(c.logged) == 1 ? 0 : 1;
            },
            headroom);
        expectSucceeded(outcome, c.label);
    }
}

TEST(HostileFile, OnlyTheSamplesTheVolumeNeedsAreReadFromAHugeDataFile)
{
    TempDir dir;
    writeFile(dir / "head.nrrd", "sizes: 200 150 2\nencoding: raw\n");
    {
        const int fd = ::open((dir / "huge.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0) << "a 4 GiB sparse file";
        ::close(fd);
    }
    const GuardedChild::Outcome outcome = GuardedChild::run(
        [&] {
            const std::optional<NRRDfmt> record = VLNrrdImport::import(dir / "head.nrrd", dir / "huge.raw");
            return record && record->data && record->data->size() == 200u * 150u * 2u * 2u ? 0 : 1;
        },
        headroom);
    expectSucceeded(outcome, "4 GiB sparse data file");
}

// A few hundred kilobytes that expand to a gibibyte: the volume takes the
// bytes it needs and the rest is never decompressed, so the child's bounded
// address space is enough.
TEST(HostileFile, ACompressionBombExpandsOnlyToTheVolumeItDescribes)
{
    const std::string zeros(1u << 20, '\0');
    const struct {
        const char *label;
        const char *encoding;
        std::string stream; // one stream of 1 MiB of zeros, repeated 1024 times
    } cases[] = {
        {"gzip", "gzip", NrrdCompressFixture::gzip(zeros)},
        {"bzip2", "bzip2", NrrdCompressFixture::bzip2(zeros)},
    };
    for (const auto &c : cases) {
        TempDir dir;
        {
            std::ofstream out(dir / "bomb.nrrd", std::ios::binary);
            out << "NRRD0004\ntype: short\ndimension: 3\nsizes: 64 64 64\nencoding: " << c.encoding << "\n\n";
            for (int i = 0; i < 1024; ++i)
                out << c.stream;
        }
        ASSERT_LT(std::filesystem::file_size(dir / "bomb.nrrd"), uint64_t{4} << 20) << c.label;
        const GuardedChild::Outcome outcome = GuardedChild::run(
            [&] {
                const std::optional<NRRDfmt> record = VLNrrdImport::import(dir / "bomb.nrrd", std::nullopt);
                return record && record->data && record->data->size() == 64u * 64u * 64u * 2u ? 0 : 1;
            },
            headroom);
        expectSucceeded(outcome, c.label);
    }
}
