/*
 * Runs vlview --export-raw on DICOM folders, single files, NRRD volumes and the built-in sample,
 * and compares the written bytes and the JSON line with expected ones built in the test. Inputs
 * are made in a temporary folder with sample values that reveal their slice or position, so wrong
 * order, byte order or selection changes the bytes. The load time varies, so it is cut from the
 * line before whole-line comparisons. The failure tests check the exit status, the reason given
 * and what remains of the output, including when the disk or standard output refuses the data.
 */
#include "NrrdCompressFixture.h"
#include "SeriesFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLSampleVolume.h"
#include "VLSha256.h"
#include "VlviewProcess.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <csignal>
#include <sys/resource.h>

namespace {

std::string sha256(const std::string &bytes) { return vlSha256Hex(bytes.data(), bytes.size()); }

// The JSON line without its last field, the load time.
std::string withoutSeconds(const std::string &line)
{
    // Everything from the load time on is dropped, the closing brace included, which is why the
    // expected lines below end without one. A line without the field comes back whole, so the
    // comparison then fails on its brace.
    const size_t seconds = line.find(",\"seconds\":");
    return seconds == std::string::npos ? line : line.substr(0, seconds);
}

} // namespace

TEST(ExportRaw, ExportsAFolderLoadedInParallel)
{
    TempDir dir;
    // The space, # and % would be altered if the path were handled as a URL anywhere on its way to
    // the files.
    const std::filesystem::path folder = dir / "series #1 50%";
    // Each slice is filled with its own value, 101 to 120, so the order can be read from the
    // output. Plain name order would put s10 before s2, so sorting the names as text would not
    // give the expected bytes.
    for (uint16_t i = 1; i <= 20; ++i) {
        SliceFile slice{"s" + std::to_string(i) + ".dcm", std::to_string(i), 3, 4, static_cast<uint16_t>(100 + i)};
        // The distance between rows comes first, so this gives cellspaceY 0.5 and cellspaceX 0.25.
        slice.texts[DCM_PixelSpacing] = "0.5\\0.25";
        slice.texts[DCM_SpacingBetweenSlices] = "1.5";
        // The window values have fractions to pin down that the JSON line cuts them off: 39.9
        // becomes 39 and 400.5 becomes 400.
        slice.texts[DCM_WindowCenter] = "39.9";
        slice.texts[DCM_WindowWidth] = "400.5";
        slice.save(folder);
    }
    // Has the extension but not the content of a DICOM file. It counts among the 21 files and as
    // the one skipped, and must not make the export fail.
    std::ofstream(folder / "readme.dcm") << "not DICOM";
    // Twelve samples for each 3 × 4 slice, low byte first with a zero high byte, so 20 × 12 × 2 =
    // 480 bytes.
    std::string expected;
    for (uint16_t i = 1; i <= 20; ++i)
        for (int sample = 0; sample < 12; ++sample)
            expected += std::string{static_cast<char>(100 + i), '\0'};

    const VlviewRun run = runVlview({"--export-raw", q(dir / "out.raw"), q(folder)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(contents(dir / "out.raw"), expected);
    EXPECT_EQ(withoutSeconds(run.out),
              "{\"width\":4,\"height\":3,\"depth\":20,\"cellspaceX\":0.25,\"cellspaceY\":0.5,\"cellspaceZ\":1.5,"
              "\"wl\":39,\"ww\":400,\"photointerpret\":2,\"bytes\":480,\"sha256\":\"" +
                  sha256(expected) + "\",\"files\":21,\"slices\":20,\"skipped\":1");
    EXPECT_NE(run.out.find(",\"seconds\":"), std::string::npos);
    // The file left out is a warning; how the reading went is said only with --verbose.
    EXPECT_EQ(run.err.find("file reading last finished"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("readme.dcm was left out"), std::string::npos);
    // The same export again, now to show that the reading report missing above does appear when
    // asked for.
    const VlviewRun verbose = runVlview({"--verbose", "--export-raw", q(dir / "out.raw"), q(folder)});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("file reading last finished"), std::string::npos) << verbose.err;
}

TEST(ExportRaw, ExportsASingleFileAColourSeriesAndANrrdVolume)
{
    TempDir dir;
    SliceFile{"one.dcm", "5", 2, 2, 7}.save(dir.path());
    // Sixteen characters serve as eight two-byte samples, exactly what a 2 × 2 × 2 volume needs.
    const std::string samples = "0123456789abcdef";
    std::ofstream(dir / "head.nrrd") << "NRRD0004\nsizes: 2 2 2\nspace directions: (0.8,0,0) (0,0.8,0) (0,0,2.5)\n"
                                        "encoding: raw\ndata file: vol.raw\n";
    // The file is longer than the volume; the bytes after the first sixteen must be left out of
    // the export.
    std::ofstream(dir / "vol.raw", std::ios::binary) << samples << "longer";
    // Other bytes of the same length, so the output shows whether --data took precedence over the
    // file named in the header.
    std::ofstream(dir / "other.raw", std::ios::binary) << "fedcba9876543210";
    // The length is given because the text contains zero bytes, at the first of which a plain
    // conversion from a literal would stop.
    const std::string seven = std::string("\x07\0\x07\0\x07\0\x07\0", 8);
    // Colour slices keep their four bytes per pixel (blue, green, red, alpha).
    SliceFile{"colour/c1.dcm", "1", 1, 2, 9, "RGB"}.save(dir.path());
    SliceFile{"colour/c2.dcm", "2", 1, 2, 8, "RGB"}.save(dir.path());
    const std::string colour = std::string("\x09\x09\x09\xff\x09\x09\x09\xff\x08\x08\x08\xff\x08\x08\x08\xff", 16);
    // The NRRD cases report 0 files, slices and skipped, since those fields count DICOM input. The
    // two NRRD lines differ only in their hash, because the same header is used with different
    // data.
    const struct {
        const char *label;
        QStringList arguments;
        std::string bytes;
        std::string json;
    } cases[] = {
        {"single DICOM file", {q(dir / "one.dcm")}, seven,
         "{\"width\":2,\"height\":2,\"depth\":1,\"cellspaceX\":1,\"cellspaceY\":1,\"cellspaceZ\":1,\"wl\":1024,"
         "\"ww\":1024,\"photointerpret\":2,\"bytes\":8,\"sha256\":\"" + sha256(seven) +
             "\",\"files\":1,\"slices\":1,\"skipped\":0"},
        {"colour series", {q(dir / "colour")}, colour,
         "{\"width\":2,\"height\":1,\"depth\":2,\"cellspaceX\":1,\"cellspaceY\":1,\"cellspaceZ\":1,\"wl\":1024,"
         "\"ww\":1024,\"photointerpret\":0,\"bytes\":16,\"sha256\":\"" + sha256(colour) +
             "\",\"files\":2,\"slices\":2,\"skipped\":0"},
        {"NRRD with its data file line", {q(dir / "head.nrrd")}, samples,
         "{\"width\":2,\"height\":2,\"depth\":2,\"cellspaceX\":0.8,\"cellspaceY\":0.8,\"cellspaceZ\":2.5,\"wl\":738,"
         "\"ww\":1384,\"photointerpret\":2,\"bytes\":16,\"sha256\":\"" + sha256(samples) +
             "\",\"files\":0,\"slices\":0,\"skipped\":0"},
        {"NRRD with --data", {"--data", q(dir / "other.raw"), q(dir / "head.nrrd")}, "fedcba9876543210",
         "{\"width\":2,\"height\":2,\"depth\":2,\"cellspaceX\":0.8,\"cellspaceY\":0.8,\"cellspaceZ\":2.5,\"wl\":738,"
         "\"ww\":1384,\"photointerpret\":2,\"bytes\":16,\"sha256\":\"" + sha256("fedcba9876543210") +
             "\",\"files\":0,\"slices\":0,\"skipped\":0"},
    };
    for (const auto &c : cases) {
        // Removes the previous case's output, so that each case is judged on a file it wrote
        // itself.
        std::filesystem::remove(dir / "out.raw");
        const VlviewRun run = runVlview(QStringList{"--export-raw", q(dir / "out.raw")} << c.arguments);
        ASSERT_EQ(run.status, 0) << c.label << run.err;
        EXPECT_EQ(contents(dir / "out.raw"), c.bytes) << c.label;
        EXPECT_EQ(withoutSeconds(run.out), c.json) << c.label;
    }
}

// NRRD files as 3D Slicer, unu and dcm2niix write them reach every mode that
// loads a volume: samples attached to a .nrrd file, detached .nhdr headers,
// compressed, big-endian and text payloads.
TEST(ExportRaw, ExportsAndSlicesNrrdFilesAsOtherToolsWriteThem)
{
    TempDir dir;
    // 2 × 2 × 2 samples 100 z + 10 y + x − 50, little and big endian.
    std::string little, big, text;
    for (int i = 0; i < 8; ++i) {
        // The index splits into x = i % 2, y = (i / 2) % 2 and z = i / 4, with x fastest. The
        // values go from -50 for i = 0 to 100 + 10 + 1 - 50 = 61 for i = 7, so negative samples
        // are covered.
        const int16_t value = int16_t(100 * (i / 4) + 10 * ((i / 2) % 2) + i % 2 - 50);
        // The low byte comes first whatever the machine's own order: -50 is 0xFFCE, stored as CE
        // FF here and as FF CE in the big-endian text.
        const char bytes[2] = {char(value & 0xFF), char((value >> 8) & 0xFF)};
        little.append(bytes, 2);
        big.append({bytes[1], bytes[0]});
        text += std::to_string(value) + "\n";
    }
    // Shared start of every header, left open so that each file can add its own fields. In the
    // attached files an empty line then ends the header and the samples follow; the detached ones
    // name a data file instead.
    const std::string head = "NRRD0005\n# written by hand\ntype: short\ndimension: 3\nspace: left-posterior-superior\n"
                             "sizes: 2 2 2\nspace directions: (0.8,0,0) (0,0.8,0) (0,0,2.5)\nkinds: domain domain domain\n";
    std::ofstream(dir / "gzip.nrrd", std::ios::binary)
        << head << "endian: little\nencoding: gzip\n\n" << NrrdCompressFixture::gzip(little);
    std::ofstream(dir / "big.nrrd", std::ios::binary)
        << head << "endian: big\nencoding: bzip2\n\n" << NrrdCompressFixture::bzip2(big);
    // Uses the short spelling gz where the attached file says gzip; both must be understood.
    std::ofstream(dir / "gz.nhdr") << head << "endian: little\nencoding: gz\ndata file: gz.raw.gz\n";
    std::ofstream(dir / "gz.raw.gz", std::ios::binary) << NrrdCompressFixture::gzip(little);
    std::ofstream(dir / "text.nhdr") << head << "encoding: ascii\ndata file: text.txt\n";
    std::ofstream(dir / "text.txt") << text;
    for (const char *file : {"gzip.nrrd", "big.nrrd", "gz.nhdr", "text.nhdr"}) {
        std::filesystem::remove(dir / "out.raw");
        const VlviewRun raw = runVlview({"--export-raw", q(dir / "out.raw"), q(dir / file)});
        ASSERT_EQ(raw.status, 0) << file << raw.err;
        // Whatever the encoding and byte order of the input, the export is the same little-endian
        // samples.
        EXPECT_EQ(contents(dir / "out.raw"), little) << file;
        EXPECT_EQ(withoutSeconds(raw.out),
                  "{\"width\":2,\"height\":2,\"depth\":2,\"cellspaceX\":0.8,\"cellspaceY\":0.8,\"cellspaceZ\":2.5,"
                  "\"wl\":738,\"ww\":1384,\"photointerpret\":2,\"bytes\":16,\"sha256\":\"" + sha256(little) +
                      "\",\"files\":0,\"slices\":0,\"skipped\":0")
            << file;
        const VlviewRun plane =
            runVlview({"--export-plane", q(dir / "plane.raw"), "--plane", "axial", "--index", "1", q(dir / file)});
        ASSERT_EQ(plane.status, 0) << file << plane.err;
        // Each plane has four two-byte samples, so axial plane 1 is the second half of the sixteen
        // bytes.
        EXPECT_EQ(contents(dir / "plane.raw"), little.substr(8)) << file;
    }    // A .nhdr header that names no data file takes one from --data.
    std::ofstream(dir / "bare.nhdr") << head << "endian: little\nencoding: gzip\n";
    // The chosen file is still compressed, so the encoding given in the header has to be applied
    // to data from --data as well.
    const VlviewRun chosen =
        runVlview({"--export-raw", q(dir / "out.raw"), "--data", q(dir / "gz.raw.gz"), q(dir / "bare.nhdr")});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(contents(dir / "out.raw"), little);
}

TEST(ExportRaw, NothingUsableExitsWithOneAndWritesNothing)
{
    TempDir dir;
    std::ofstream(dir / "bad.dcm") << "text";
    // Without a type line the samples are taken as two bytes each, so 2 × 2 × 2 needs 16 bytes
    // while the data file has 4. The message must give both numbers.
    std::ofstream(dir / "short.nrrd") << "sizes: 2 2 2\ndata file: short.raw\n";
    std::ofstream(dir / "short.raw") << "0123";
    std::filesystem::create_directory(dir / "empty");
    // Each case fails at a different point: no file found, files found but none readable, and a
    // readable header with too little data.
    const struct {
        const char *label;
        std::filesystem::path path;
        const char *message;
    } cases[] = {
        {"no DICOM files", dir / "empty", "No DICOM"},
        {"no usable slice", dir / "bad.dcm", "no DICOM slice could be loaded"},
        {"NRRD data too short", dir / "short.nrrd", "holds 4 bytes, 16 are needed"},
    };
    for (const auto &c : cases) {
        const VlviewRun run = runVlview({"--export-raw", q(dir / "out.raw"), q(c.path)});
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_TRUE(run.out.empty()) << c.label;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.raw")) << c.label;
    }
}

TEST(ExportRaw, MisuseExitsWithTwo)
{
    TempDir dir;
    // In turn: no output name, one name too many, --data without a value, and --data together with
    // an input that is not an NRRD header. The test creates none of these files, so status 2
    // instead of 1 shows that the arguments are judged before missing input is reported.
    for (const QStringList &arguments : {QStringList{"--export-raw"}, QStringList{"--export-raw", "a", "b", "c"},
                                         QStringList{"--export-raw", "a", "--data"},
                                         QStringList{"--export-raw", "a", "--data", "x.raw", "folder"}}) {
        const VlviewRun run = runVlview(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
}

TEST(ExportRaw, WithoutPathExportsTheSampleVolume)
{
    TempDir dir;
    const VlviewRun run = runVlview({"--export-raw", q(dir / "sample.raw")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The sample volume is looked for beside the executable, so the test must run against a build
    // folder that contains it.
    const std::filesystem::path sample =
        std::filesystem::path(VLVIEW_EXECUTABLE).parent_path() / VLSampleVolume::fileName;
    const std::string bytes = contents(dir / "sample.raw");
    // 512 × 512 × 463 samples of two bytes are 242745344 bytes.
    EXPECT_EQ(bytes.size(), 242745344u);
    // EXPECT_TRUE is used on the comparison because EXPECT_EQ would try to print both strings,
    // over 200 MB each, on a mismatch.
    EXPECT_TRUE(bytes == contents(sample)) << "the generated sample, byte for byte";
    // The hash itself is checked on the small volumes above.
    const std::string json = withoutSeconds(run.out);
    // Ten is the length of the searched text, so this is the position of the first hash digit. The
    // line is compared up to here and again after the 64 digits of a SHA-256.
    const size_t hash = json.find("\"sha256\":\"") + 10;
    EXPECT_EQ(json.substr(0, hash),
              "{\"width\":512,\"height\":512,\"depth\":463,\"cellspaceX\":0.625,\"cellspaceY\":0.625,"
              "\"cellspaceZ\":1,\"wl\":738,\"ww\":1384,\"photointerpret\":2,\"bytes\":242745344,\"sha256\":\"");
    EXPECT_EQ(json.substr(hash + 64), "\",\"files\":0,\"slices\":0,\"skipped\":0");
}

TEST(ExportRaw, AFailedWriteExitsWithOneAndSaysWhy)
{
    TempDir dir;
    // Four slices of 32 × 32 two-byte samples make 8192 bytes, twice the limit set below, so the
    // write breaks off halfway.
    writeSeries(dir / "series", 4, 32, 32); // 8 KiB of samples
    std::filesystem::create_directory(dir / "folder");
    // Writing to /dev/full always fails for lack of space. The link puts the device behind an
    // ordinary output name, to see what cleaning up does to it.
    std::filesystem::create_symlink("/dev/full", dir / "full.raw");
    // Above 4 KiB the kernel refuses the rest of the file: a short write first, then EFBIG.
    const auto smallFiles = [] {
        // The soft and hard limits are the same, so the process cannot raise its own again unless
        // it is privileged.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The default action of this signal would end the process. Ignored, it lets write return
        // the error instead, and both the limit and the ignored signal carry over to a program
        // started by exec.
        std::signal(SIGXFSZ, SIG_IGN);
    };
    // Cleaning up removes only the half-written regular file of the first case. The link and the
    // folder were there before and must stay. In the last case the samples were written in full
    // before the JSON line failed, so that file stays as well, although the status is still 1.
    const struct {
        const char *label;
        std::filesystem::path out;
        std::function<void()> childSetUp;
        QString standardOutput;
        const char *message;
        bool outStays; // whether OUT is still there afterwards
    } cases[] = {
        {"file size limit", dir / "out.raw", smallFiles, {}, "out.raw could not be written: File too large", false},
        {"full device behind a link", dir / "full.raw", {}, {}, "full.raw could not be written: No space left", true},
        {"a folder", dir / "folder", {}, {}, "folder could not be written: Is a directory", true},
        {"JSON line to a full device", dir / "line.raw", {}, "/dev/full",
         "the description could not be written: No space left", true},
    };
    for (const auto &c : cases) {
        const VlviewRun run = runVlview({"--export-raw", q(c.out), q(dir / "series")}, c.childSetUp, c.standardOutput);
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_TRUE(run.out.empty()) << c.label;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        // symlink_status looks at the entry itself and does not follow the link, so full.raw is
        // judged apart from the device it points to.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(c.out)), c.outStays) << c.label;
    }
    // Run with enough rights, a cleanup that followed the link could delete the device or put a
    // plain file in its place; this makes sure it is still a device.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

namespace {

const std::string axialUID = "1.2.826.0.1.3680043.2.1125.1.1";
const std::string contrastUID = "1.2.826.0.1.3680043.2.1125.1.2";

// A study folder of two series: five axial slices 2.5 mm apart whose instance
// numbers run against the table, and three 5 mm contrast slices.
void writeTwoSeries(const std::filesystem::path &folder)
{
    // The negative step places each later instance 2.5 mm lower, so sorting by position gives the
    // reverse of sorting by instance number. The contrast series has a positive step, and there
    // both orders agree.
    std::vector<StudySlice> slices = axialSeries("AX", axialUID, 5, -2.5);
    const std::vector<StudySlice> contrast = axialSeries("CON", contrastUID, 3, 5.0);
    slices.insert(slices.end(), contrast.begin(), contrast.end());
    for (const StudySlice &slice : slices)
        slice.save(folder);
}

// One value for each slice, repeated for its sixteen samples as a low byte and a zero high byte.
// The values must therefore fit one byte; {5, 4} gives 32 bytes of fives followed by 32 of fours,
// each with its zeros.
std::string words(std::initializer_list<uint16_t> sliceValues)
{
    std::string bytes;
    for (const uint16_t value : sliceValues)
        for (int sample = 0; sample < 16; ++sample)
            bytes += std::string{static_cast<char>(value), '\0'};
    return bytes;
}

} // namespace

TEST(ExportRaw, ExportsThePreferredStackOrTheSeriesNamed)
{
    TempDir dir;
    writeTwoSeries(dir / "study");
    // With no option the five axial slices are chosen, and they come out as 5, 4, 3, 2, 1 because
    // the last instance lies lowest. A series can be named by its UID alone or with a stack number
    // after a colon; both forms must select the same three slices here.
    const struct {
        const char *label;
        QStringList options;
        std::string bytes;
        std::string json;
    } cases[] = {
        {"preferred stack", {}, words({5, 4, 3, 2, 1}),
         "\"depth\":5,\"cellspaceX\":1,\"cellspaceY\":1,\"cellspaceZ\":2.5,"},
        {"series named", {"--series", QString::fromStdString(contrastUID)}, words({1, 2, 3}),
         "\"depth\":3,\"cellspaceX\":1,\"cellspaceY\":1,\"cellspaceZ\":5,"},
        {"series and stack named", {"--series", QString::fromStdString(contrastUID + ":0")}, words({1, 2, 3}),
         "\"depth\":3,\"cellspaceX\":1,\"cellspaceY\":1,\"cellspaceZ\":5,"},
    };
    // Matched to the cases by position, so a case added or moved above needs the same change here.
    // Each text ends with the closing brace, which makes these the last fields of the line. The
    // origin belongs to the first slice written: z is -5 for the axial stack, its lowest slice,
    // and 5 for the contrast one.
    const std::string tail[] = {
        ",\"series\":\"" + axialUID + "\",\"stack\":0,\"origin\":[-10,-20,-5],\"direction\":[1,0,0,0,1,0,0,0,1]}",
        ",\"series\":\"" + contrastUID + "\",\"stack\":0,\"origin\":[-10,-20,5],\"direction\":[1,0,0,0,1,0,0,0,1]}",
        ",\"series\":\"" + contrastUID + "\",\"stack\":0,\"origin\":[-10,-20,5],\"direction\":[1,0,0,0,1,0,0,0,1]}",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const VlviewRun run =
            runVlview(QStringList{"--export-raw", q(dir / "out.raw")} << c.options << q(dir / "study"));
        ASSERT_EQ(run.status, 0) << c.label << run.err;
        EXPECT_EQ(contents(dir / "out.raw"), c.bytes) << c.label;
        EXPECT_NE(run.out.find(c.json), std::string::npos) << c.label << run.out;
        EXPECT_NE(run.out.find(tail[i]), std::string::npos) << c.label << run.out;
    }
}

TEST(ExportRaw, AnUnknownSeriesIsRefusedWithTheSeriesFound)
{
    TempDir dir;
    writeTwoSeries(dir / "study");
    // One series that does not exist, and one that does but with a stack number past its only
    // stack, 0. Both must be refused instead of falling back to the preferred stack.
    for (const std::string &choice : {std::string("1.2.3"), axialUID + ":1"}) {
        const VlviewRun run =
            runVlview({"--export-raw", q(dir / "out.raw"), "--series", QString::fromStdString(choice), q(dir / "study")});
        EXPECT_EQ(run.status, 1) << choice;
        EXPECT_NE(run.err.find("no series " + choice), std::string::npos) << run.err;
        // The message lists what is available as UID and stack number, the form --series accepts,
        // so an entry can be copied into the next command.
        EXPECT_NE(run.err.find(axialUID + ":0"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(contrastUID + ":0"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.raw"));
    }
}
