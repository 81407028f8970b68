// NRRD files as other tools write them: every sample type and encoding, byte
// order, skips, samples attached after the header's blank line and detached
// .nhdr headers, and the ways such files go wrong.

#include "LogCapture.h"
#include "NrrdCompressFixture.h"
#include "TempDir.h"
#include "VLNrrdImport.h"
#include "VLVolumeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;
using NrrdCompressFixture::bzip2;
using NrrdCompressFixture::gzip;

void writeFile(const fs::path &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Lays the values out as a file holds them, in the byte order of the machine or, with bigEndian,
// reversed. The names of the two orders fit a little-endian machine: there the 16-bit value -5
// gives FB FF, and FF FB when reversed.
template <typename T>
std::string bytesOf(const std::vector<T> &values, bool bigEndian = false)
{
    std::string bytes;
    for (const T value : values) {
        char sample[sizeof(T)];
        std::memcpy(sample, &value, sizeof(T));
        if (bigEndian)
            std::reverse(sample, sample + sizeof(T));
        // The length is passed because a sample may contain zero bytes, which would end a C string
        // early.
        bytes.append(sample, sizeof(T));
    }
    return bytes;
}

// Describes 2 × 2 × 1 = 4 samples. The lines in more must bring their own line feeds. No blank
// line is added, so the caller decides whether samples follow in the same file.
std::string header(const std::string &type, const std::string &encoding, const std::string &more = "")
{
    return "NRRD0004\ntype: " + type + "\ndimension: 3\nsizes: 2 2 1\nencoding: " + encoding + "\n" + more;
}

// A header with its samples attached after the blank line, imported.
std::optional<NRRDfmt> importAttached(const TempDir &dir, const std::string &headerText, const std::string &payload)
{
    // headerText has to end in a line feed; the one added here then forms the blank line that
    // separates header and samples.
    writeFile(dir / "v.nrrd", headerText + "\n" + payload);
    return VLNrrdImport::import(dir / "v.nrrd", std::nullopt);
}

// An import leaves 16-bit samples whatever the type in the file was, so two bytes make one value.
// Copying them avoids reading the byte buffer through a pointer of another type.
std::vector<int16_t> storedSamples(const NRRDfmt &record)
{
    std::vector<int16_t> stored(record.data->size() / 2);
    std::memcpy(stored.data(), record.data->data(), stored.size() * 2);
    return stored;
}

std::string randomBytes(size_t size)
{
    // The fixed seed gives the same bytes in every run, so the cut and damaged payloads made from
    // them fail in the same way each time.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

} // namespace

// Several rows depend on the order of the steps. The first gzip member holds 3 bytes, one and a
// half samples, so members must be joined before samples are formed. A byte skip with gzip counts
// decompressed bytes and drops "abc". A byte skip of -1 takes the last 8 bytes, whatever stands
// before them. With both skips, the two lines go first and then the single "#".
TEST(NrrdPayload, EveryTypeAndEncodingGivesTheFileValues)
{
    const std::string shorts = bytesOf<int16_t>({-5, 6, 7, -8});
    // In these rows, integers that all fit in 16 signed bits are stored as they are, with an
    // identity map. The ushort row ending in 32767 is therefore exact, while the one with 40000
    // and 65535 is not. The floating-point rows are mapped.
    const struct {
        const char *label;
        std::string header;
        std::string payload;
        std::vector<double> values;
        bool exact; // stored as the values themselves, identity map
    } cases[] = {
        {"unsigned short, big endian, raw", header("unsigned short", "raw", "endian: big\n"),
         bytesOf<uint16_t>({0, 1, 40000, 65535}, true), {0, 1, 40000, 65535}, false},
        {"ushort that fits", header("ushort", "raw", "endian: little\n"), bytesOf<uint16_t>({1, 2, 3, 32767}),
         {1, 2, 3, 32767}, true},
        {"unsigned char, raw", header("unsigned char", "raw"), bytesOf<uint8_t>({0, 128, 255, 7}), {0, 128, 255, 7},
         true},
        {"signed char, hex with line breaks", header("signed char", "hex"), "80 fF\n00\t7f\n", {-128, -1, 0, 127},
         true},
        {"float, ascii with commas", header("float", "ascii"), "0.5, 1.5\n-2 3.25\n", {0.5, 1.5, -2, 3.25}, false},
        {"double, gzip", header("double", "gzip", "endian: little\n"), gzip(bytesOf<double>({1e-3, 2e6, -5, 0})),
         {1e-3, 2e6, -5, 0}, false},
        {"int32_t, big endian, bzip2", header("int32_t", "bzip2", "endian: big\n"),
         bzip2(bytesOf<int32_t>({-100000, 0, 5, 100000}, true)), {-100000, 0, 5, 100000}, false},
        {"short, gz, byte skip of decompressed bytes", header("short", "gz", "byte skip: 3\n"), gzip("abc" + shorts),
         {-5, 6, 7, -8}, true},
        {"two gzip members", header("int16", "gzip"), gzip(shorts.substr(0, 3)) + gzip(shorts.substr(3)),
         {-5, 6, 7, -8}, true},
        {"uint32, text", header("uint32", "text"), "1 2 3 4000000000", {1, 2, 3, 4e9}, false},
        {"byte skip -1: the last bytes", header("short", "raw", "byte skip: -1\n"), "leading junk" + shorts,
         {-5, 6, 7, -8}, true},
        {"line skip then byte skip", header("short", "raw", "line skip: 2\nbyte skip: 1\n"),
         "one\ntwo\n#" + shorts, {-5, 6, 7, -8}, true},
        {"int, big endian hex", header("int", "hex", "endian: big\n"), "FFFFFFFF 00000002 00007FFF FFFF8000",
         {-1, 2, 32767, -32768}, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        LogCapture log;
        const std::optional<NRRDfmt> record = importAttached(dir, c.header, c.payload);
        ASSERT_TRUE(record) << c.label << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        ASSERT_TRUE(record->data) << c.label;
        const std::vector<int16_t> stored = storedSamples(*record);
        // Checked with ASSERT because the loop below indexes both vectors with the same counter.
        ASSERT_EQ(stored.size(), c.values.size()) << c.label;
        EXPECT_EQ(record->valueMap.isIdentity(), c.exact) << c.label;
        // A mapped sample is within half a step of its value.
        const double step = std::fabs(record->valueMap.slope);
        // Exact rows get a tolerance of 0, so a stored value that is off by one fails. For mapped
        // rows, 1e-12 allows for rounding in the arithmetic of the map.
        for (size_t i = 0; i < stored.size(); ++i)
            EXPECT_NEAR(record->valueMap.value(stored[i]), c.values[i], c.exact ? 0.0 : step * 0.5 + 1e-12)
                << c.label << " sample " << i;
    }
}

TEST(NrrdPayload, TheVolumeKeepsTheValueMap)
{
    TempDir dir;
    const std::optional<NRRDfmt> record =
        importAttached(dir, header("float", "raw"), bytesOf<float>({0.0f, 0.25f, 0.5f, 1.0f}));
    ASSERT_TRUE(record);
    const auto volume = VLVolumeBuilder::fromNrrd(*record);
    EXPECT_EQ(volume->valueMap().slope, record->valueMap.slope);
    EXPECT_EQ(volume->valueMap().intercept, record->valueMap.intercept);
    // The smallest and largest sample land on the ends of the 16-bit range, so one step is
    // 1/65535. The value 0.25 lies 16383.75 steps above the bottom and can only be stored
    // approximately, which is why just the two ends are checked here.
    EXPECT_NEAR(volume->valueMap().value(32767), 1.0, 1e-12);
    EXPECT_NEAR(volume->valueMap().value(-32768), 0.0, 1e-12);
}

// The same four samples must come back from each encoding. The caller chooses no data file, so the
// name in the header has to be enough to find it in the folder of the header.
TEST(NrrdPayload, DetachedNhdrHeadersNameTheirDataFile)
{
    const std::string shorts = bytesOf<int16_t>({-5, 6, 7, -8});
    const struct {
        const char *name;
        std::string encoding;
        std::string data;
    } cases[] = {
        {"vol.raw", "raw", shorts},
        {"vol.raw.gz", "gzip", gzip(shorts)},
        {"vol.raw.bz2", "bzip2", bzip2(shorts)},
    };
    for (const auto &c : cases) {
        TempDir dir;
        writeFile(dir / "vol.nhdr", header("short", c.encoding, std::string("data file: ") + c.name + "\n"));
        writeFile(dir / c.name, c.data);
        EXPECT_TRUE(VLNrrdImport::isHeaderFile(dir / "vol.nhdr"));
        const std::optional<NRRDfmt> record = VLNrrdImport::import(dir / "vol.nhdr", std::nullopt);
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(storedSamples(*record), (std::vector<int16_t>{-5, 6, 7, -8})) << c.name;
    }
}

// What decides whether the window must ask for a data file.
TEST(NrrdPayload, OnlyAHeaderWithNeitherDataFileNorAttachedSamplesNeedsOne)
{
    // A blank line counts as attached samples only when bytes follow it, so a header that ends
    // with its blank line still needs a file. In a .nhdr file even the 8 bytes after the blank
    // line do not count.
    const struct {
        const char *file;
        std::string text;
        bool needs;
    } cases[] = {
        {"a.nrrd", header("short", "raw") + "\n" + std::string(8, '\0'), false},
        {"a.nrrd", header("short", "raw", "data file: a.raw\n"), false},
        {"a.nrrd", header("short", "raw"), true},
        {"a.nrrd", header("short", "raw") + "\n", true},
        {"a.nhdr", header("short", "raw") + "\n" + std::string(8, '\0'), true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        writeFile(dir / c.file, c.text);
        // Only the header is read here, so lacking samples are not yet an error and the question
        // can be answered before an import is tried.
        const std::optional<NRRDfmt> record = VLNrrdImport::readHeader(dir / c.file);
        ASSERT_TRUE(record) << c.file;
        // The text size is printed because four of the rows share one file name.
        EXPECT_EQ(VLNrrdImport::needsDataFile(*record), c.needs) << c.file << " " << c.text.size();
    }
}

// The payloads mostly fit the sizes in their headers, so that one fault alone is left to report.
// The colour row has 3 · 2 · 2 · 1 = 12 bytes and the time series 2 · 2 · 1 · 5 = 20; both are
// refused for their shape and not for a lack of data.
TEST(NrrdPayload, BadPayloadsAreRefusedWholeWithOneLine)
{
    // 4096 bytes that do not compress, for a 32 × 32 × 2 volume of shorts.
    const std::string noise = randomBytes(4096);
    // Has no encoding line, so each row adds its own.
    const std::string big = "NRRD0004\ntype: short\ndimension: 3\nsizes: 32 32 2\n";
    // Noise hardly shrinks, so half of the compressed file ends in the middle of the samples. A
    // gzip member closes with 8 bytes of checksum and length; taking off 9 bytes removes these and
    // the last byte of the compressed data. The corrupt row keeps only the 10-byte gzip header and
    // puts noise where the compressed data should start.
    const std::string gzipped = gzip(noise);
    // For the corrupt bzip2 row, "BZh9" is a valid stream header, so the damage is met only when
    // the first block is read.
    const std::string bzipped = bzip2(noise);
    // Hex data passes two checks. "0011 22" has 7 characters, fewer than the 16 digits that 8
    // bytes need, and is refused by its length. "0011 2233 44 55 66 7" has 20 characters but only
    // 15 digits, so it is found short while decoding, after 7 whole bytes. Positions count from 1
    // and leave out blanks: the g in "0011 22g3" is digit 7. The large gzip row needs 1000 · 1000
    // · 100 samples of 2 bytes, 200000000 in all, and is refused because its compressed data is
    // too small for that.
    const struct {
        const char *label;
        std::string header;
        std::string payload;
        const char *logged;
    } cases[] = {
        {"truncated gzip", big + "encoding: gzip\n", gzipped.substr(0, gzipped.size() / 2),
         "the gzip data ends after"},
        {"gzip without its last byte", big + "encoding: gzip\n", gzipped.substr(0, gzipped.size() - 9),
         "the gzip data ends after"},
        {"truncated bzip2", big + "encoding: bzip2\n", bzipped.substr(0, bzipped.size() / 2),
         "the bzip2 data ends after"},
        {"corrupt gzip", big + "encoding: gzip\n", gzipped.substr(0, 10) + noise, "the gzip data is corrupt"},
        {"corrupt bzip2", big + "encoding: bzip2\n", "BZh9" + noise, "the bzip2 data is corrupt"},
        {"gzip too short for its sizes", "sizes: 1000 1000 100\nencoding: gzip\n", gzip(std::string(1000, '\0')),
         "too few to expand to the 200000000 bytes needed"},
        {"raw one byte short", header("short", "raw"), std::string(7, '\0'),
         "holds 7 bytes, 8 are needed"},
        {"a bad hex digit", header("short", "hex"), "0011 22g3 4455 6677", "'g' where digit 7 should be, not a hex digit"},
        {"hex that ends early", header("short", "hex"), "0011 2233 44 55 66 7", "the hex data ends after 7 bytes, 8"},
        {"hex far too short", header("short", "hex"), "0011 22", "holds 7 bytes, too few for 8 bytes written as hex"},
        {"too few ascii values", header("float", "ascii"), "1 2 3    \n\n", "holds 3 values, 4 are needed"},
        {"a word among ascii values", header("int", "ascii"), "1 2 x 4", "\"x\" where value 3 should be"},
        {"nan for an integer type", header("int", "ascii"), "1 2 nan 4", "\"nan\" where value 3 should be"},
        {"a bad type name", header("quadruple", "raw"), std::string(8, '\0'),
         "its type \"quadruple\" is not a sample type"},
        {"a bad encoding name", header("short", "zip"), std::string(8, '\0'), "its encoding \"zip\" is not one"},
        {"byte skip past the end", header("short", "raw", "byte skip: 9\n"), std::string(8, '\0'),
         "its byte skip of 9 passes the end of the data attached to"},
        {"byte skip -1 of compressed data", header("short", "gzip", "byte skip: -1\n"), gzip(std::string(8, '\0')),
         "byte skip of -1 is only read with raw encoding"},
        {"byte skip below -1", header("short", "raw", "byte skip: -2\n"), std::string(8, '\0'),
         "its byte skip \"-2\" is not a whole number of at least -1"},
        {"line skip past the end", header("short", "raw", "line skip: 3\n"), "a\nb\n" + std::string(8, '\0'),
         "its line skip of 3 passes the end"},
        {"a bad endian", header("short", "raw", "endian: middle\n"), std::string(8, '\0'),
         "its endian \"middle\" is neither little nor big"},
        {"an unknown space", header("short", "raw", "space: left-anterior-superior\n"), std::string(8, '\0'),
         "its space \"left-anterior-superior\" is not one"},
        {"a data file list", header("short", "raw", "data file: LIST\n"), std::string(8, '\0'),
         "names several files"},
        {"colour volume", "type: uchar\ndimension: 4\nsizes: 3 2 2 1\n", std::string(12, '\0'),
         "3 values per voxel"},
        {"time series", "type: uchar\ndimension: 4\nsizes: 2 2 1 5\n", std::string(20, '\0'),
         "its dimension is 4 with a last size of 5"},
        {"dimension 2", "type: uchar\ndimension: 2\nsizes: 2 2 1\n", std::string(4, '\0'), "its dimension is 2"},
        {"dimension 4 with three sizes", "type: uchar\ndimension: 4\nsizes: 2 2 1\n", std::string(4, '\0'),
         "fewer than four numbers"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        // A new capture for each row, so the count of one below covers this import alone.
        LogCapture log;
        EXPECT_FALSE(importAttached(dir, c.header, c.payload)) << c.label;
        ASSERT_EQ(log.lines().size(), 1u) << c.label;
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << c.label << ": " << log.lines()[0];
    }
}

// A last axis of size 1 adds no samples: 2 · 2 · 1 · 1 is still 4. Its entry none in the
// directions line must neither be refused nor disturb the z spacing, which comes from the third
// vector and is 3. With a last size of 5, the table above expects a refusal.
TEST(NrrdPayload, AFourthAxisOfOneIsDropped)
{
    TempDir dir;
    const std::optional<NRRDfmt> record = importAttached(
        dir,
        "type: short\ndimension: 4\nsizes: 2 2 1 1\nspace directions: (0.5,0,0) (0,0.5,0) (0,0,3) none\n"
        "encoding: raw\n",
        bytesOf<int16_t>({1, 2, 3, 4}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->width, 2u);
    EXPECT_EQ(record->depth, 1u);
    EXPECT_EQ(record->cellspaceZ, 3.0);
    EXPECT_EQ(storedSamples(*record), (std::vector<int16_t>{1, 2, 3, 4}));
}
