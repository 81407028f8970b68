// HTJ2K files through the slice reader: every syntax and sample format reads
// as the same file uncompressed would, multi-frame objects frame by frame
// and through a series scan, the syntax is named and lossy coding marked, and
// a codestream that disagrees with the attributes, ends early or lacks
// fragments is refused with the file named.

#include "DicomFixture.h"
#include "HTJ2KFixture.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "VLDicomFile.h"
#include "VLOpenedDicom.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A CT-like fixture: 12 bits of noise over a ramp, rescaled by -1024.
DicomFixture noisyCt(uint16_t rows, uint16_t columns)
{
    DicomFixture fixture = DicomFixture::ramp(rows, columns);
    fixture.bitsStored = 12;
    fixture.highBit = 11;
    // The fixed seed gives the same noise on each run. The samples come from bits 16 to 27 because
    // the low bits of such a generator repeat quickly. The first state is 2732865806, whose upper
    // half 41700 masked to 12 bits gives 740, or 740 - 1024 = -284 after the rescale. These values
    // replace the words of the ramp.
    uint32_t state = 777;
    for (auto &word : fixture.words) {
        state = state * 1103515245u + 12345u;
        word = static_cast<uint16_t>((state >> 16) & 0x0FFF);
    }
    fixture.texts[DCM_RescaleSlope] = "1";
    fixture.texts[DCM_RescaleIntercept] = "-1024";
    return fixture;
}

std::vector<uint8_t> bytesOf(const VLDicomFile &record)
{
    // Copying into a vector lets whole images be compared by length and content in one
    // expectation.
    return std::vector<uint8_t>(record.data()->data(), record.data()->data() + record.data()->size());
}

// The record of the fixture written uncompressed: what the HTJ2K file must read as.
std::shared_ptr<VLDicomFile> uncompressed(const DicomFixture &fixture, const TempDir &dir)
{
    // The twin goes through the same reader as the compressed file, so whatever that reader does
    // to samples applies to both sides of a comparison. Each call writes plain.dcm anew in the
    // given directory, and the result is null if the read fails.
    fixture.save(dir / "plain.dcm");
    return VLDicomFile::initWithDCMFile3((dir / "plain.dcm").string());
}

j2k::Image constantImage(uint32_t width, uint32_t height, int32_t value)
{
    j2k::Image image;
    image.width = width;
    image.height = height;
    image.precision = 16;
    // With one value everywhere, a single sample is enough to tell which frame a decoded image
    // came from.
    image.planes.push_back(j2k::Image::plane(width, height, [value](uint32_t, uint32_t) { return value; }));
    return image;
}

} // namespace

TEST(HTJ2KFile, LosslessSyntaxesReadAsTheUncompressedFile)
{
    TempDir dir;
    const DicomFixture fixture = noisyCt(64, 80);
    const auto expected = uncompressed(fixture, dir);
    ASSERT_TRUE(expected);
    // The progression order in the codestream has to go with the syntax: the RPCL syntax is
    // written with RPCL coding, the plain lossless one with LRCP.
    const struct {
        const char *uid;
        const char *progression;
        const char *name;
        const char *keyword;
    } cases[] = {
        {htj2k::lossless, "LRCP", "High-Throughput JPEG 2000 (Lossless only)", "HTJ2KLossless"},
        {htj2k::losslessRpcl, "RPCL", "High-Throughput JPEG 2000 with RPCL Options (Lossless only)",
         "HTJ2KLosslessRPCL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword);
        htj2k::Coding coding;
        coding.progression = c.progression;
        const auto path = dir / (std::string(c.keyword) + ".dcm");
        htj2k::saveAsHTJ2K(fixture, path, c.uid, coding);
        std::string failure;
        const auto record = VLDicomFile::initWithDCMFile3(path.string(), &failure);
        ASSERT_TRUE(record) << failure;
        EXPECT_EQ(record->xfer(), c.uid);
        EXPECT_EQ(record->xferName(), c.name);
        EXPECT_EQ(record->xferKeyword(), c.keyword);
        EXPECT_EQ(record->xfer2(), "OTHER");
        EXPECT_FALSE(record->lossy());
        // Lossless coding has to return every bit, so the bytes are compared for equality and not
        // within a tolerance.
        EXPECT_EQ(bytesOf(*record), bytesOf(*expected));
        EXPECT_EQ(record->greyValues().map().slope, expected->greyValues().map().slope);
    }
}

TEST(HTJ2KFile, SampleFormatsReadAsTheUncompressedFile)
{
    struct Format {
        const char *name;
        uint16_t bitsAllocated;
        uint16_t pixelRepresentation;
        bool rgb;
        // When empty, Planar Configuration is not set by the test; this is the case for the grey
        // formats.
        std::optional<uint16_t> planar;
    };
    const Format formats[] = {
        {"Grey8", 8, 0, false, {}},  {"Grey8Signed", 8, 1, false, {}},     {"Grey16Signed", 16, 1, false, {}},
        {"RgbByPixel", 8, 0, true, 0}, {"RgbByPlane", 8, 0, true, 1},
    };
    for (const Format &f : formats) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        DicomFixture fixture = f.rgb ? DicomFixture::rgb(24, 33) : DicomFixture::ramp(24, 33);
        // All allocated bits are stored and the high bit is the top one, so the samples use the
        // full range of their type, including the sign bit in the signed formats.
        fixture.bitsAllocated = fixture.bitsStored = f.bitsAllocated;
        fixture.highBit = static_cast<uint16_t>(f.bitsAllocated - 1);
        fixture.pixelRepresentation = f.pixelRepresentation;
        const size_t samples = size_t(24) * 33 * (f.rgb ? 3 : 1);
        // Samples of 8 bits live in bytes and those of 16 bits in words. The ramp's words are
        // cleared so that the fixture holds a single set of samples.
        if (f.bitsAllocated == 8) {
            fixture.words.clear();
            fixture.bytes.resize(samples);
            // The sum wraps at 256, and i / 33 adds a shift for each run of 33 samples: i = 33
            // gives 1221 + 1 = 1222, stored as 198.
            for (size_t i = 0; i < samples; ++i)
                fixture.bytes[i] = static_cast<uint8_t>(i * 37 + i / 33);
        } else {
            // The values cross into the negative half of the signed range early: i = 5 gives 20495
            // + 12345 = 32840, which reads as -32696 in 16 signed bits.
            for (size_t i = 0; i < samples; ++i)
                fixture.words[i] = static_cast<uint16_t>(i * 4099 + 12345);
        }
        if (f.planar) {
            fixture.texts[DCM_PlanarConfiguration] = std::to_string(*f.planar);
            // The uncompressed twin stores its planes as the attribute says;
            // the codestream always holds whole components.
        }
        const auto expected = uncompressed(fixture, dir);
        ASSERT_TRUE(expected);
        htj2k::saveAsHTJ2K(fixture, dir / "htj2k.dcm");
        std::string failure;
        const auto record = VLDicomFile::initWithDCMFile3((dir / "htj2k.dcm").string(), &failure);
        ASSERT_TRUE(record) << failure;
        if (f.planar == 1) {
            // Interleaved samples in the fixture, whole planes out of the
            // decoder: the colours are the fixture's pixels either way.
            DicomFixture interleaved = fixture;
            // Without the attribute the twin's bytes are taken as interleaved, which is how the
            // encoder took them. The twin written with value 1 would read the same bytes as three
            // planes and show other colours.
            interleaved.texts.erase(DCM_PlanarConfiguration);
            // A second directory keeps this plain.dcm from replacing the one written for the first
            // twin.
            TempDir other;
            EXPECT_EQ(bytesOf(*record), bytesOf(*uncompressed(interleaved, other)));
        } else
            EXPECT_EQ(bytesOf(*record), bytesOf(*expected));
    }
}

TEST(HTJ2KFile, LossyCodingIsMarkedAndStaysClose)
{
    TempDir dir;
    DicomFixture fixture = DicomFixture::ramp(128, 128);
    // A smooth ramp keeps the loss small. Values run from 1000 to 1000 + 127 * 10 + 127 * 5 =
    // 2905, so they also fit the signed words they are read back as.
    for (size_t i = 0; i < fixture.words.size(); ++i)
        fixture.words[i] = static_cast<uint16_t>(1000 + (i % 128) * 10 + (i / 128) * 5);
    htj2k::Coding coding;
    coding.reversible = false;
    htj2k::saveAsHTJ2K(fixture, dir / "lossy.dcm", htj2k::lossy, coding);
    const auto record = VLDicomFile::initWithDCMFile3((dir / "lossy.dcm").string());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->lossy());
    EXPECT_EQ(record->xferName(), "High-Throughput JPEG 2000");
    EXPECT_EQ(record->xferKeyword(), "HTJ2K");
    const auto *words = reinterpret_cast<const int16_t *>(record->data()->data());
    for (size_t i = 0; i < fixture.words.size(); ++i)
        ASSERT_NEAR(words[i], fixture.words[i], 60) << i;
}

// Lossy Image Compression "01" marks a file whose pixels went through lossy
// coding before, whatever its syntax now.
TEST(HTJ2KFile, EarlierLossyCompressionIsMarkedToo)
{
    TempDir dir;
    DicomFixture fixture = DicomFixture::ramp(8, 8);
    // The unmarked fixture comes first, to show that the flag is off until the attribute is set.
    EXPECT_FALSE(uncompressed(fixture, dir)->lossy());
    fixture.texts[DCM_LossyImageCompression] = "01";
    EXPECT_TRUE(uncompressed(fixture, dir)->lossy());
    // The sample format test gets exact bytes back from this same default coding, so the lossy
    // mark can only come from the attribute here.
    htj2k::saveAsHTJ2K(fixture, dir / "once-lossy.dcm");
    EXPECT_TRUE(VLDicomFile::initWithDCMFile3((dir / "once-lossy.dcm").string())->lossy());
}

TEST(HTJ2KFile, FramesOfAMultiFrameObjectReadOneByOne)
{
    // With an offset table the frame starts are stated in the file. Without one, three fragments
    // per frame leave the reader to work out from the fragments where each frame begins.
    const struct {
        size_t fragmentsPerFrame;
        bool offsetTable;
    } cases[] = {{1, false}, {3, true}, {3, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.fragmentsPerFrame) + (c.offsetTable ? " with table" : " without table"));
        TempDir dir;
        std::vector<j2k::Bytes> frames;
        // The values are neither rising nor falling, so frames that were sorted, shifted or
        // reversed would not match.
        for (int value : {400, 100, 300, 200})
            frames.push_back(htj2k::encode(constantImage(20, 12, value)));
        j2k::Header header;
        header.rows = 12;
        header.columns = 20;
        header.numberOfFrames = "4";
        htj2k::writeFile(dir / "object.dcm", header, frames, htj2k::lossless, c.fragmentsPerFrame, c.offsetTable);
        const auto file = VLOpenedDicom::open((dir / "object.dcm").string(), nullptr);
        ASSERT_TRUE(file);
        // Backwards, so no frame is found by following the ones before it.
        const int expected[] = {400, 100, 300, 200};
        // The condition compares before it decrements, so the body sees 3, 2, 1, 0 and the
        // unsigned counter is never used after it wraps.
        for (uint32_t frame = 4; frame-- > 0;) {
            std::string failure;
            const auto record = VLDicomFile::initWithFrame(*file, frame, &failure, nullptr);
            ASSERT_TRUE(record) << failure;
            const auto *words = reinterpret_cast<const int16_t *>(record->data()->data());
            // The first sample and the last, index 239 of 20 x 12, are both checked, so a frame
            // decoded only in part would show.
            EXPECT_EQ(words[0], expected[frame]);
            EXPECT_EQ(words[20 * 12 - 1], expected[frame]);
        }
    }
}

// The series scan checks a multi-frame object's fragments against its frame
// count; an HTJ2K object must pass it like a JPEG 2000 one.
TEST(HTJ2KFile, AMultiFrameObjectLoadsThroughTheSeriesScan)
{
    TempDir dir;
    std::vector<j2k::Bytes> frames;
    for (int value : {40, 10, 30})
        frames.push_back(htj2k::encode(constantImage(5, 3, value)));
    j2k::Header header;
    header.rows = 3;
    header.columns = 5;
    header.numberOfFrames = "3";
    htj2k::writeFile(dir / "object.dcm", header, frames, htj2k::lossless);
    // The scan is given the path of the file itself and not of a folder.
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir / "object.dcm");
    ASSERT_EQ(stacks.size(), 1u);
    const VLStackLoad::Loaded loaded = VLStackLoad::load(stacks[0]);
    ASSERT_NE(loaded.volume, nullptr);
    ASSERT_EQ(loaded.volume->depth(), 3u);
    // Each slice has 5 * 3 = 15 samples, so indexes 0, 15 and 30 are the first samples of the
    // three slices. The values 40, 10, 30 must stay in frame order.
    const auto *words = reinterpret_cast<const int16_t *>(loaded.volume->data()->data());
    EXPECT_EQ(words[0], 40);
    EXPECT_EQ(words[15], 10);
    EXPECT_EQ(words[30], 30);
}

TEST(HTJ2KFile, CodestreamsThatDisagreeWithTheAttributesAreRefused)
{
    const j2k::Image grey = constantImage(20, 12, 7);
    j2k::Image colour = grey;
    // The sample value 7 fits 8 bits, so the colour image agrees with the 8 bits of its header and
    // only its component count is at odds.
    colour.precision = 8;
    colour.planes.assign(3, colour.planes[0]);
    // Each case departs from its codestream in one respect, so the reason found belongs to that
    // check. In the last one the size matches, but 16-bit samples meet 8 bits allocated.
    const struct {
        const char *name;
        const j2k::Image *image;
        uint16_t rows;
        uint16_t columns;
        uint16_t samplesPerPixel;
        uint16_t bitsAllocated;
        const char *reason;
    } cases[] = {
        {"Columns", &grey, 12, 21, 1, 16, "the compressed frame is 20 x 12 x 1"},
        {"Rows", &grey, 13, 20, 1, 16, "the compressed frame is 20 x 12 x 1"},
        {"MoreComponentsThanSamples", &colour, 12, 20, 1, 8, "the compressed frame is 20 x 12 x 3"},
        {"DeeperThanBitsAllocated", &grey, 12, 20, 1, 8, "sample depth does not fit Bits Allocated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        j2k::Header header;
        header.rows = c.rows;
        header.columns = c.columns;
        header.samplesPerPixel = c.samplesPerPixel;
        header.bitsAllocated = header.bitsStored = c.bitsAllocated;
        header.highBit = static_cast<uint16_t>(c.bitsAllocated - 1);
        htj2k::writeFile(dir / "bad.dcm", header, {htj2k::encode(*c.image)}, htj2k::lossless);
        std::string failure;
        EXPECT_FALSE(VLDicomFile::initWithDCMFile3((dir / "bad.dcm").string(), &failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    }
}

TEST(HTJ2KFile, ATruncatedCodestreamIsRefusedWithTheFileNamed)
{
    TempDir dir;
    j2k::Bytes codestream = htj2k::encode(constantImage(40, 30, 1234));
    // The cut is made before the file is written, so the DICOM structure around the fragment stays
    // whole and only the codestream itself can reveal the loss.
    codestream.resize(codestream.size() * 2 / 3);
    j2k::Header header;
    header.rows = 30;
    header.columns = 40;
    const auto path = dir / "truncated.dcm";
    htj2k::writeFile(path, header, {codestream}, htj2k::lossless);
    // The capture has to exist before the read, since the refusal is logged during it.
    LogCapture log;
    std::string failure;
    EXPECT_FALSE(VLDicomFile::initWithDCMFile3(path.string(), &failure));
    EXPECT_NE(failure.find("the HTJ2K codestream is truncated"), std::string::npos) << failure;
    // The log must carry the path and the same reason the caller receives, and exactly once.
    EXPECT_EQ(log.countContaining("file " + path.string() + " refused: " + failure), 1u);
}

TEST(HTJ2KFile, AFragmentListShorterThanTheFramesIsRefused)
{
    TempDir dir;
    j2k::Header header;
    header.rows = 3;
    header.columns = 5;
    header.numberOfFrames = "3";
    htj2k::writeFile(dir / "short.dcm", header,
                     {htj2k::encode(constantImage(5, 3, 1)), htj2k::encode(constantImage(5, 3, 2))}, htj2k::lossless);
    std::string failure;
    EXPECT_FALSE(VLDicomFile::initWithDCMFile3((dir / "short.dcm").string(), &failure));
    // The full text is compared, so both counts must be right: three frames stated, two fragments
    // present.
    EXPECT_EQ(failure, "Number of Frames is 3 but Pixel Data holds only 2 fragments");
    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir / "short.dcm");
    // The scan may give no stack at all or one that does not load. Either outcome passes, but a
    // volume built from two of three frames does not.
    for (const VLStack &stack : stacks)
        EXPECT_EQ(VLStackLoad::load(stack).volume, nullptr);
}

// A thumbnail needs only the coarse levels of a wavelet-coded frame: JPEG 2000
// and HTJ2K frames are decoded smaller, every other syntax whole.
TEST(HTJ2KFile, PreviewsDecodeOnlyTheLevelsTheyNeed)
{
    TempDir dir;
    DicomFixture fixture = DicomFixture::ramp(96, 128);
    // The ramp rises by 8 per column and 4 per row, a slope gentle enough to compare a reduced
    // sample with a single full-size one.
    for (size_t i = 0; i < fixture.words.size(); ++i)
        fixture.words[i] = static_cast<uint16_t>(1000 + (i % 128) * 8 + (i / 128) * 4);
    // Pixel Spacing gives the distance between rows first, so 0.5 belongs to Y and 0.25 to X.
    fixture.texts[DCM_PixelSpacing] = "0.5\\0.25";
    fixture.save(dir / "plain.dcm");
    htj2k::saveAsHTJ2K(fixture, dir / "htj2k.dcm");
    j2k::saveAsJ2K(fixture, dir / "j2k.dcm");
    // Each level halves the image, and the longer side must not fall below the side asked for. For
    // 32, two levels give 128 / 4 = 32; for 33 that would be too small, so one level leaves 64.
    // Side 1 stops at five levels, 4 x 3. The uncompressed file stays at full size.
    const struct {
        const char *file;
        uint32_t side;
        uint16_t reduction;
        uint64_t width;
        uint64_t height;
    } cases[] = {
        {"htj2k.dcm", 32, 2, 32, 24}, {"htj2k.dcm", 33, 1, 64, 48},  {"htj2k.dcm", 128, 0, 128, 96},
        {"j2k.dcm", 32, 2, 32, 24},   {"j2k.dcm", 1, 5, 4, 3},       {"plain.dcm", 32, 0, 128, 96},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.side));
        const auto file = VLOpenedDicom::open((dir / c.file).string(), nullptr);
        ASSERT_TRUE(file);
        std::string failure;
        const auto preview = VLDicomFile::initPreview(*file, 0, c.side, &failure);
        ASSERT_TRUE(preview) << failure;
        EXPECT_EQ(preview->reduction(), c.reduction);
        ASSERT_EQ(preview->width(), c.width);
        ASSERT_EQ(preview->height(), c.height);
        // Spacing grows as the pixel count shrinks, so the physical extent holds: at reduction 2,
        // 32 pixels of 1.0 span the same 32 mm as 128 of 0.25.
        EXPECT_FLOAT_EQ(preview->cellSpaceX(), 0.25f * float(1u << c.reduction));
        EXPECT_FLOAT_EQ(preview->cellSpaceY(), 0.5f * float(1u << c.reduction));
        // Each preview sample stands for the full frame's around it.
        const auto *words = reinterpret_cast<const int16_t *>(preview->data()->data());
        for (uint64_t y = 0; y + 1 < c.height; ++y)
            for (uint64_t x = 0; x + 1 < c.width; ++x) {
                // At reduction 2 the preview sample x = 3, y = 1 maps to column 12 of row 4, index
                // 4 * 128 + 12 = 524, where the fixture holds 1000 + 96 + 16 = 1112.
                const size_t full = (y << c.reduction) * 128 + (x << c.reduction);
                // The tolerance is the ramp's change across one preview pixel along a row: 8 at
                // full size, 8 * 4 = 32 at reduction 2.
                ASSERT_NEAR(words[y * c.width + x], fixture.words[full], 8 << c.reduction) << x << ", " << y;
            }
    }
}
