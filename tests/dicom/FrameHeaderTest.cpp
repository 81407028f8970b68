// The frame-size readers on real codestreams (from DCMTK's and OpenJPEG's
// encoders) and on hand-made byte sequences.

#include "DicomFixture.h"
#include "J2KFixture.h"
#include "VLFrameHeader.h"
#include "VLRleHeader.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using Bytes = std::vector<uint8_t>;

// The first fragment of the fixture compressed by one of DCMTK's encoders.
Bytes compressedFragment(const DicomFixture &fixture, E_TransferSyntax xfer, const DcmRepresentationParameter *param)
{
    // Codec registration is global to the process, while this helper runs once per encoded case,
    // so the flag keeps later calls from registering the codecs again.
    static std::once_flag once;
    std::call_once(once, [] {
        DJEncoderRegistration::registerCodecs();
        DJLSEncoderRegistration::registerCodecs();
    });
    DcmDataset dataset;
    fixture.fill(dataset);
    // Planar Configuration 0 declares the colour samples interleaved pixel by pixel. The colour
    // fixture is one flat value, so its bytes read the same in either layout.
    if (fixture.samplesPerPixel == 3)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    // A failed encoding gives back an empty vector. The size test asserts that its bytes are not
    // empty before it calls a reader, so an encoder failure is not mistaken for a reader failure.
    if (dataset.chooseRepresentation(xfer, param).bad())
        return {};
    DcmElement *element = nullptr;
    DcmPixelSequence *sequence = nullptr;
    DcmPixelItem *item = nullptr;
    Uint8 *bytes = nullptr;
    // Item 0 of an encapsulated pixel sequence is the offset table, so the first fragment is item
    // 1.
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() ||
        static_cast<DcmPixelData *>(element)->getEncapsulatedRepresentation(xfer, param, sequence).bad() ||
        sequence->getItem(item, 1).bad() || item->getUint8Array(bytes).bad())
        return {};
    // The item and its bytes belong to the local dataset, so they are copied out before it is
    // destroyed on return.
    return Bytes(bytes, bytes + item->getLength());
}

DicomFixture greyFixture(uint16_t rows, uint16_t columns)
{
    return DicomFixture::ramp(rows, columns);
}

DicomFixture colourFixture(uint16_t rows, uint16_t columns)
{
    DicomFixture fixture = DicomFixture::rgb(rows, columns);
    fixture.bytes.assign(size_t(rows) * columns * 3, 90);
    return fixture;
}

j2k::Image j2kImage(uint32_t width, uint32_t height, size_t components)
{
    j2k::Image image;
    image.width = width;
    image.height = height;
    // The pattern stays small for the sizes used in this suite: at x = 5, y = 39 it gives 5 ^ 39 =
    // 34.
    for (size_t c = 0; c < components; ++c)
        image.planes.push_back(j2k::Image::plane(width, height, [](uint32_t x, uint32_t y) { return int32_t(x ^ y); }));
    return image;
}

TEST(FrameHeader, ReadsTheSizeEncodersWrite)
{
    const DJ_RPLossless lossless;
    const DJLSRepresentationParameter jpegLs;
    // The fixtures take rows before columns, while the expected size is width, height, components:
    // greyFixture(20, 36) must read as {36, 20, 1}. No case is square, so swapped dimensions would
    // show.
    const struct {
        const char *name;
        Bytes bytes;
        bool jpeg2000;
        VLFrameSize expected;
    } cases[] = {
        {"JPEG lossless grey", compressedFragment(greyFixture(20, 36), EXS_JPEGProcess14SV1, &lossless), false, {36, 20, 1}},
        {"JPEG lossless colour", compressedFragment(colourFixture(9, 7), EXS_JPEGProcess14SV1, &lossless), false, {7, 9, 3}},
        {"JPEG-LS grey", compressedFragment(greyFixture(17, 5), EXS_JPEGLSLossless, &jpegLs), false, {5, 17, 1}},
        {"JPEG 2000 codestream", j2k::encode(j2kImage(30, 11, 1)), true, {30, 11, 1}},
        {"JPEG 2000 in JP2", j2k::encode(j2kImage(6, 40, 3), j2k::Wrapping::JP2), true, {6, 40, 3}},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const auto size = c.jpeg2000 ? VLFrameHeader::readJpeg2000(c.bytes.data(), c.bytes.size())
                                     : VLFrameHeader::readJpeg(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(size) << c.name;
        EXPECT_EQ(*size, c.expected) << c.name;
    }
}

// Segment lengths count their own two bytes. APP0's 00 04 therefore covers itself and AA BB, and
// the search resumes at FF FF F7, where the extra FF is fill. The frame header's 00 11 is 17 = 2 +
// 6 + 3 * 3, followed by precision 8, height 00 02 and width 01 2C, which is 256 + 44 = 300.
TEST(FrameHeader, HandMadeJpegMarkers)
{
    // SOI, an APP0 segment, fill bytes, SOF55 of 300 x 2 x 3 with its three components described.
    const Bytes withApp = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xFF, 0xF7, 0x00, 0x11, 0x08,
                           0x00, 0x02, 0x01, 0x2C, 0x03, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
    const Bytes scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
    // The length 40 00 claims 16384 bytes where only three are left, so skipping the segment
    // unchecked would move past the end of the data.
    const Bytes segmentPastEnd = {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x00};
    // An FF C0 marker is present, but the data does not begin with FF D8, so it must not be
    // searched for a frame header.
    const Bytes notJpeg = {0x00, 0x00, 0xFF, 0xC0};
    // Cutting 12 of the 28 bytes of withApp leaves the data ending right after the height 00 02,
    // so the width cannot be read.
    const struct {
        const char *name;
        Bytes bytes;
        std::optional<VLFrameSize> expected;
    } cases[] = {
        {"marker segment and fill bytes first", withApp, VLFrameSize{300, 2, 3}},
        {"cut inside the frame header", Bytes(withApp.begin(), withApp.end() - 12), std::nullopt},
        {"scan before any frame header", scanFirst, std::nullopt},
        {"segment longer than the data", segmentPastEnd, std::nullopt},
        {"no start of image", notJpeg, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    // For the empty case data() may be null, so the reader has to go by the size before it touches
    // a byte.
    for (const auto &c : cases)
        EXPECT_EQ(VLFrameHeader::readJpeg(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
}

TEST(FrameHeader, HandMadeJpeg2000Boxes)
{
    // A box length of 1 means that the real length follows the type as 64 bits. Here it is 18: 4
    // for the short length, 4 for the type, 8 for the long length and 2 for the content 'a', 'b'.
    const Bytes codestream = j2k::encode(j2kImage(12, 13, 1));
    // Signature box, a box with a 64-bit length, then the codestream box running to the end.
    Bytes jp2 = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A,
                 0, 0, 0, 1, 'x', 'm', 'l', ' ', 0, 0, 0, 0, 0, 0, 0, 18, 'a', 'b',
                 0, 0, 0, 0, 'j', 'p', '2', 'c'};
    // The last box has length 0, which means that it runs to the end of the data, so the
    // codestream can be appended without patching a length.
    jp2.insert(jp2.end(), codestream.begin(), codestream.end());
    // Only the 12 bytes of the signature box are kept. The box added after them claims 0x7F000000
    // bytes but has two bytes of content.
    Bytes boxPastEnd(jp2.begin(), jp2.begin() + 12);
    boxPastEnd.insert(boxPastEnd.end(), {0x7F, 0, 0, 0, 'x', 'm', 'l', ' ', 0, 0});
    Bytes offsetPastSize = codestream;
    offsetPastSize[19] = 13;  // XOsiz above Xsiz
    // XOsiz is a big-endian 32-bit field at bytes 16 to 19, so the two edits make it 1 * 256 + 13
    // = 269. An unsigned width taken as Xsiz minus XOsiz would wrap to a huge number instead of
    // going negative.
    offsetPastSize[18] = 1;
    // The cut at 30 bytes falls inside SIZ, ahead of the component count at offset 40, so a reader
    // cannot complete the size from what is left.
    const struct {
        const char *name;
        Bytes bytes;
        std::optional<VLFrameSize> expected;
    } cases[] = {
        {"JP2 with a 64-bit box length", jp2, VLFrameSize{12, 13, 1}},
        {"box longer than the data", boxPastEnd, std::nullopt},
        {"codestream cut inside SIZ", Bytes(codestream.begin(), codestream.begin() + 30), std::nullopt},
        {"image offset beyond its size", offsetPastSize, std::nullopt},
        {"JPEG instead", {0xFF, 0xD8, 0xFF, 0xC0}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VLFrameHeader::readJpeg2000(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
}

// An RLE header: segment count, then the segments' starts.
Bytes rleHeader(std::vector<uint32_t> values)
{
    // The header is always 64 bytes: a count and 15 starts, each a little-endian 32-bit number,
    // with unused starts left 0. A start of 544 = 0x220 is stored as 20 02 00 00. At most 16
    // values fit.
    Bytes header(64, 0);
    for (size_t i = 0; i < values.size(); ++i)
        for (int b = 0; b < 4; ++b)
            header[4 * i + b] = static_cast<uint8_t>(values[i] >> (8 * b));
    return header;
}

TEST(RleHeader, SegmentsMustFitTheFrame)
{
    // Run-length coding turns two bytes into at most 128, a factor of 64. With starts 64 and 96 in
    // a frame of 128 bytes each segment has 32 bytes, enough for 32 * 64 = 2048 pixels. One byte
    // less leaves the last segment 31, which cannot reach 2048. In the 46340 case 480 bytes give
    // at most 30720 of more than two billion.
    const struct {
        const char *name;
        Bytes header;
        uint64_t frameLength;
        uint32_t segments;
        uint64_t pixels;
        bool accepted;
    } cases[] = {
        {"two segments, each can expand enough", rleHeader({2, 64, 96}), 128, 2, 2048, true},
        {"last segment too short for its share", rleHeader({2, 64, 96}), 127, 2, 2048, false},
        {"segment count disagrees", rleHeader({1, 64}), 1000, 2, 16, false},
        {"segment starting inside the header", rleHeader({1, 10}), 1000, 1, 16, false},
        {"segments out of order", rleHeader({2, 200, 100}), 1000, 2, 16, false},
        {"segment starting past the frame", rleHeader({1, 2000}), 1000, 1, 16, false},
        {"frame shorter than its header", rleHeader({1, 64}), 40, 1, 1, false},
        {"more segments than the header holds", rleHeader({16}), 1000, 16, 1, false},
        {"a 46340 x 46340 frame from 1 KB", rleHeader({2, 64, 544}), 1024, 2, 46340ull * 46340, false},
    };
    // An empty result means accepted. The buffer holds just the 64 header bytes while frameLength
    // may say 1000, so the check must take its answer from the header and the length and never
    // read segment data.
    for (const auto &c : cases)
        EXPECT_EQ(VLRleHeader::check(c.header.data(), c.frameLength, c.segments, c.pixels).empty(), c.accepted)
            << c.name;
}

} // namespace
