// Broken datasets and codestreams: each is refused with its condition and
// nothing is written where it must not be.

#include "AddressSpaceLimit.h"
#include "CodecTestSupport.h"

#include "kestrelcodec/djdecode.h"
#include "kestrelcodec/djerror.h"

#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmjpls/djlsutil.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace codectest;

// Shared by the direct decodes here. The last argument leaves the offset table in use, so the test
// with a bad table gets its fallback from the table and not from this option.
const DJPEG2KCodecParameter keep(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);

// The valid starting point: one 8 x 8 16-bit frame.
const j2k::Image &validImage()
{
    static const j2k::Image image = testImage(8, 8, 1, 16, false);
    return image;
}

Bytes pseudoRandom(size_t n, uint32_t seed)
{
    Bytes bytes(n);
    for (uint8_t &b : bytes) {
        // A linear congruential generator modulo 2^32. The top byte is taken because the low bits
        // of such a generator repeat after short periods. A seed gives the same bytes on every
        // run.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

Bytes encoded(uint32_t width, uint32_t height, size_t components, uint32_t precision)
{
    return j2k::encode(testImage(width, height, components, precision, false));
}

// One way to spoil the valid frame. The change gets the header and the pixel items before either
// is put into the dataset, so a case can alter attributes, fragments or both. The name also
// becomes part of the test's name.
struct BadCase {
    const char *name;
    std::function<void(j2k::Header &, j2k::PixelItems &)> change;
    OFConditionConst expected;
};

// A case should break one thing and leave the rest consistent; otherwise another check may refuse
// the data first, and the expected condition says nothing about the intended one.
const BadCase badCases[] = {
    {"codestream cut inside its main header",
     [](auto &, auto &items) { items.fragments[0].resize(30); }, EC_CorruptedData},
    {"garbage instead of a codestream",
     [](auto &, auto &items) { items.fragments[0] = pseudoRandom(300, 7); }, EC_CorruptedData},
    {"garbage after a start-of-codestream marker",
     [](auto &, auto &items) {
         items.fragments[0] = pseudoRandom(300, 9);
         // The opening looks like a codestream, so a look at the first marker alone would let it
         // through. The refusal has to come from what follows.
         items.fragments[0][0] = 0xFF, items.fragments[0][1] = 0x4F, items.fragments[0][2] = 0xFF,
         items.fragments[0][3] = 0x51;
     },
     EC_CorruptedData},
    {"garbage after a JP2 signature",
     [](auto &, auto &items) {
         const Bytes signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
         Bytes bytes = pseudoRandom(300, 11);
         std::copy(signature.begin(), signature.end(), bytes.begin());
         items.fragments[0] = bytes;
     },
     EC_CorruptedData},
    {"empty fragment", [](auto &, auto &items) { items.fragments[0].clear(); }, EC_CorruptedData},
    {"codestream one row short",
     [](auto &, auto &items) { items.fragments[0] = encoded(8, 7, 1, 16); }, EC_J2KGeometryMismatch},
    {"codestream one column wide",
     [](auto &, auto &items) { items.fragments[0] = encoded(9, 8, 1, 16); }, EC_J2KGeometryMismatch},
    {"three components for one sample per pixel",
     [](auto &, auto &items) { items.fragments[0] = encoded(8, 8, 3, 8); }, EC_J2KGeometryMismatch},
    {"precision above 8 in a one-byte frame",
     [](auto &h, auto &) { h.bitsAllocated = 8, h.bitsStored = 8, h.highBit = 7; }, EC_J2KGeometryMismatch},
    {"subsampled components",
     [](auto &h, auto &items) {
         j2k::Image image = testImage(8, 8, 1, 8, false);
         image.subsampling = 2;
         // 8 / 2 = 4, so the second and third planes hold 4 x 4 samples against 8 x 8 in the
         // first.
         for (int c = 1; c < 3; ++c)
             image.planes.push_back(j2k::Image::plane(4, 4, [](uint32_t x, uint32_t y) { return int32_t(x + y); }));
         items.fragments[0] = j2k::encode(image);
         h.samplesPerPixel = 3, h.bitsAllocated = 8, h.bitsStored = 8, h.highBit = 7, h.photometric = "RGB";
     },
     EC_J2KGeometryMismatch},
    {"image area not at the origin",
     [](auto &, auto &items) {
         j2k::Image image = testImage(7, 7, 1, 16, false);
         // A 7 x 7 area that starts at 1 ends at 8, the value of Rows and Columns. A check of the
         // end coordinate alone would accept it.
         image.originX = 1;
         image.originY = 1;
         items.fragments[0] = j2k::encode(image);
     },
     EC_J2KGeometryMismatch},
    {"Samples per Pixel 2", [](auto &h, auto &) { h.samplesPerPixel = 2; }, EC_InvalidTag},
    {"Samples per Pixel 4", [](auto &h, auto &) { h.samplesPerPixel = 4; }, EC_InvalidTag},
    {"Rows 0", [](auto &h, auto &) { h.rows = 0; }, EC_InvalidTag},
    {"Columns 0", [](auto &h, auto &) { h.columns = 0; }, EC_InvalidTag},
    {"Samples per Pixel missing", [](auto &h, auto &) { h.omit.insert(DCM_SamplesPerPixel); }, EC_TagNotFound},
    {"Rows missing", [](auto &h, auto &) { h.omit.insert(DCM_Rows); }, EC_TagNotFound},
    {"Columns missing", [](auto &h, auto &) { h.omit.insert(DCM_Columns); }, EC_TagNotFound},
    {"Bits Stored missing", [](auto &h, auto &) { h.omit.insert(DCM_BitsStored); }, EC_TagNotFound},
    {"Bits Allocated missing", [](auto &h, auto &) { h.omit.insert(DCM_BitsAllocated); }, EC_TagNotFound},
    {"High Bit missing", [](auto &h, auto &) { h.omit.insert(DCM_HighBit); }, EC_TagNotFound},
    {"Bits Stored 0", [](auto &h, auto &) { h.bitsStored = 0; }, EC_J2KBitDepthUnsupported},
    {"Bits Stored 17", [](auto &h, auto &) { h.bitsStored = 17; }, EC_J2KBitDepthUnsupported},
    {"zero fragments", [](auto &, auto &items) { items.fragments.clear(); }, EC_J2KFragmentCountUndetermined},
    {"3-byte fragment during the scan",
     [](auto &h, auto &items) {
         // Three fragments for two frames rule out one fragment per frame, so the frame starts
         // have to be searched for, and three bytes are too few to tell whether a frame starts
         // there.
         h.numberOfFrames = "2";
         items.fragments = {items.fragments[0], {1, 2, 3}, items.fragments[0]};
     },
     EC_J2KFragmentCountUndetermined},
    {"frame larger than 4 GiB",
     [](auto &h, auto &) { h.rows = 65535, h.columns = 65535, h.samplesPerPixel = 3; }, EC_CorruptedData},
    {"frames adding up to more than 4 GiB",
     [](auto &h, auto &items) {
         // One frame is 40000 * 40000 = 1,600,000,000 bytes and fits in 32 bits; three are
         // 4,800,000,000, above 4,294,967,296. A 32-bit product would wrap to 505,032,704 and pass
         // for a smaller array.
         h.rows = 40000, h.columns = 40000, h.bitsAllocated = 8, h.bitsStored = 8, h.highBit = 7;
         h.numberOfFrames = "3";
         items.fragments = {items.fragments[0], items.fragments[0], items.fragments[0]};
     },
     EC_CorruptedData},
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failed case; without
// it the output would be the raw bytes of the struct.
void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadInputTest : public ::testing::TestWithParam<BadCase> {};

// Header and codestream start valid and are built anew for each call, so no case leaves damage for
// the next. The change has to come before fill and putPixelItems, which carry both into the
// dataset.
OFCondition decodeBroken(const BadCase &c)
{
    j2k::Header header = j2k::Header::of(validImage());
    j2k::PixelItems items = j2k::encapsulate({j2k::encode(validImage())});
    c.change(header, items);
    DcmDataset dataset;
    header.fill(dataset);
    j2k::putPixelItems(dataset, items);
    DcmPixelData out(DCM_PixelData);
    return decodeDirect(dataset, keep, out);
}

TEST_P(BadInputTest, IsRefusedWithItsCondition)
{
    const OFCondition status = decodeBroken(GetParam());
    EXPECT_EQ(status, GetParam().expected) << status.text();
}

// A caller that tests for a JPEG-LS condition must not take a JPEG 2000
// failure for one: the decoder's own conditions, as it returns them, carry
// the codec's module and match none of DCMTK's JPEG-LS conditions.
TEST(BadInput, OwnConditionsAreNotJpegLsConditions)
{
    const OFConditionConst *jpegLs[] = {
        &EC_JLSUncompressedBufferTooSmall, &EC_JLSCompressedBufferTooSmall, &EC_JLSCodecUnsupportedImageType,
        &EC_JLSCodecInvalidParameters, &EC_JLSCodecUnsupportedValue, &EC_JLSInvalidCompressedData,
        &EC_JLSUnsupportedBitDepthForTransform, &EC_JLSUnsupportedColorTransform, &EC_JLSUnsupportedBitDepth,
        &EC_JLSCannotComputeNumberOfFragments, &EC_JLSImageDataMismatch,
        &EC_JLSUnsupportedPhotometricInterpretation, &EC_JLSUnsupportedPixelRepresentation,
        &EC_JLSUnsupportedImageType, &EC_JLSTooMuchCompressedData,
    };
    // Several cases share a condition, hence a set. The comparison at the end also fails when the
    // table loses its last case for one of the three codes.
    std::set<unsigned short> codes;
    for (const BadCase &c : badCases) {
        if (OFCondition(c.expected).module() == OFM_dcmdata)
            continue; // refused with one of DCMTK's general conditions
        SCOPED_TRACE(c.name);
        const OFCondition status = decodeBroken(c);
        ASSERT_TRUE(status.bad());
        EXPECT_EQ(status.module(), J2KConditionModule) << status.text();
        codes.insert(status.code());
        for (const OFConditionConst *condition : jpegLs)
            EXPECT_NE(status, OFCondition(*condition)) << status.text() << " matches " << OFCondition(*condition).text();
    }
    // Each of the codec's three conditions came from a real decode.
    EXPECT_EQ(codes, (std::set<unsigned short>{9, 10, 11}));
}

INSTANTIATE_TEST_SUITE_P(Codec, BadInputTest, ::testing::ValuesIn(badCases),
                         [](const ::testing::TestParamInfo<BadCase> &info) {
                             std::string name = info.param.name;
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so "Rows 0" becomes "Rows_0". The cast is needed because isalnum is
                             // undefined for the negative values a plain char can hold.
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The image attributes belong to the item that holds the pixel data, and decode can reach it only
// through the stack, just below the top. The three stacks lack it in turn: pixel data alone,
// nothing at all, and a pixel data element in the item's place.
TEST(BadInput, PixelDataWithoutAnItemAboveIsAnInvalidTag)
{
    DcmDataset dataset;
    j2k::fillDataset(dataset, j2k::Header::of(validImage()), {j2k::encode(validImage())});
    DJPEG2KDecoder decoder;
    DcmPixelData out(DCM_PixelData);
    EXPECT_EQ(decoder.decode(nullptr, pixelSequenceOf(dataset), out, &keep, stackTo({pixelDataOf(dataset)})),
              EC_InvalidTag);
    EXPECT_EQ(decoder.decode(nullptr, pixelSequenceOf(dataset), out, &keep, stackTo({})), EC_InvalidTag);
    EXPECT_EQ(decoder.decode(nullptr, pixelSequenceOf(dataset), out, &keep, stackTo({&out, pixelDataOf(dataset)})),
              EC_InvalidTag);
}

TEST(BadInput, MissingSequenceOrForeignParameterIsAnIllegalParameter)
{
    DcmDataset dataset;
    j2k::fillDataset(dataset, j2k::Header::of(validImage()), {j2k::encode(validImage())});
    DJPEG2KDecoder decoder;
    DcmPixelData out(DCM_PixelData);
    const DcmStack stack = stackTo({&dataset, pixelDataOf(dataset)});
    EXPECT_EQ(decoder.decode(nullptr, nullptr, out, &keep, stack), EC_IllegalParameter);
    EXPECT_EQ(decoder.decode(nullptr, pixelSequenceOf(dataset), out, nullptr, stack), EC_IllegalParameter);
    Uint32 start = 1;
    OFString model;
    // 8 * 8 samples of two bytes make 128, so the buffer is large enough. Only the dataset is
    // missing from this call.
    Bytes buffer(128);
    EXPECT_EQ(decoder.decodeFrame(nullptr, pixelSequenceOf(dataset), &keep, nullptr, 0, start, buffer.data(), 128, model),
              EC_IllegalParameter);
}

TEST(BadInput, FrameBufferTooSmallIsLeftUntouched)
{
    const j2k::Image image = validImage();
    DcmDataset dataset;
    j2k::fillDataset(dataset, j2k::Header::of(image), {j2k::encode(image)});
    DJPEG2KDecoder decoder;
    // One byte less than the 8 * 8 * 2 = 128 of the frame. The fill value shows any byte written
    // before the refusal.
    Bytes buffer(127, 0xAB);
    // Item 0 of a pixel sequence is the offset table, so the first frame starts at fragment 1.
    Uint32 start = 1;
    OFString model;
    EXPECT_EQ(decoder.decodeFrame(nullptr, pixelSequenceOf(dataset), &keep, &dataset, 0, start, buffer.data(), 127, model),
              EC_J2KGeometryMismatch);
    EXPECT_EQ(buffer, Bytes(127, 0xAB));
}

TEST(BadInput, GeometryMismatchWritesNothing)
{
    // The codestream is 512 x 511 for Rows 512 and Columns 512.
    j2k::Image image = testImage(512, 511, 1, 16, false);
    j2k::Header header = j2k::Header::of(image);
    header.rows = 512;
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, {j2k::encode(image)});
    DJPEG2KDecoder decoder;
    // Sized for the header, 524288 bytes, so the buffer itself gives no reason to refuse. The 511
    // rows that exist would fit, and even those must not be copied.
    Bytes buffer(512 * 512 * 2, 0xAB);
    Uint32 start = 1;
    OFString model;
    EXPECT_EQ(decoder.decodeFrame(nullptr, pixelSequenceOf(dataset), &keep, &dataset, 0, start, buffer.data(),
                                  static_cast<Uint32>(buffer.size()), model),
              EC_J2KGeometryMismatch);
    EXPECT_EQ(buffer, Bytes(buffer.size(), 0xAB));
}

TEST(BadInput, CodestreamCutAnywhereIsCorruptedData)
{
    const j2k::Image image = testImage(64, 64, 1, 16, false);
    const Bytes full = j2k::encode(image);
    // The cuts fall early, in the middle and just before the end. Three bytes are more than the
    // two-byte end-of-codestream marker, so even the last cut is not a complete stream.
    for (size_t keepBytes : {full.size() / 4, full.size() / 2, full.size() - 3}) {
        Bytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(keepBytes));
        // DICOM fragments have an even length, so an odd cut gets a zero byte behind it, which
        // must not count as the missing data.
        if (cut.size() & 1)
            cut.push_back(0);
        DcmDataset dataset;
        j2k::fillDataset(dataset, j2k::Header::of(image), {cut});
        DcmPixelData out(DCM_PixelData);
        const OFCondition status = decodeDirect(dataset, keep, out);
        EXPECT_EQ(status, EC_CorruptedData) << keepBytes << " of " << full.size() << ": " << status.text();
    }
}

TEST(BadInput, OffsetTableOfTheWrongLengthLeavesItToTheScan)
{
    std::vector<j2k::Image> frames = {testImage(6, 6, 1, 16, false, 1), testImage(6, 6, 1, 16, false, 2)};
    j2k::Header header = j2k::Header::of(frames[0]);
    header.numberOfFrames = "2";
    j2k::PixelItems items = j2k::encapsulate({j2k::encode(frames[0]), j2k::encode(frames[1])}, 2);
    // A table needs one offset per frame, and three entries cannot belong to two frames. The
    // decoder has to drop the table as a whole and look for the frame starts, rather than follow 5
    // or 77.
    items.offsetTable = j2k::offsetTableBytes({0, 5, 77});
    DcmDataset dataset;
    header.fill(dataset);
    j2k::putPixelItems(dataset, items);
    DcmPixelData out(DCM_PixelData);
    ASSERT_TRUE(decodeDirect(dataset, keep, out).good());
    Bytes expected = expectedFrame(frames[0]);
    const Bytes second = expectedFrame(frames[1]);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(elementBytes(out), expected);
}

TEST(BadInput, FirstFrameHeaderIsCheckedBeforeTheOutputIsAllocated)
{
    // An 8 x 8 codestream under Rows and Columns of 65535: a 4 GiB output
    // array, which a 1 GiB address space cannot hold. The codestream's own
    // header refuses it first.
    const j2k::Image image = testImage(8, 8, 1, 8, false);
    j2k::Header header = j2k::Header::of(image);
    // 65535 * 65535 = 4,294,836,225 is still below 4,294,967,296, so the limit of 4 GiB does not
    // refuse this frame and the order of header check and allocation decides.
    header.rows = header.columns = 65535;
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, {j2k::encode(image)});
    const auto decode = [&] {
        DcmPixelData out(DCM_PixelData);
        return decodeDirect(dataset, keep, out) == EC_J2KGeometryMismatch ? 0 : 1;
    };
    // Without the limit the condition is still checked, but a huge allocation made before the
    // header check could go unnoticed.
    if (AddressSpaceLimit::available())
        EXPECT_EQ(AddressSpaceLimit::runInChild(uint64_t(1) << 30, decode), 0);
    else
        EXPECT_EQ(decode(), 0);
}

TEST(BadInput, DcmtkPassesTheConditionOnAndKeepsNoUncompressedData)
{
    DJPEG2KRegistry::unregisterDecoder();
    DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    j2k::Header header = j2k::Header::of(validImage());
    header.rows = 9;
    DcmDataset dataset;
    j2k::fillDataset(dataset, header, {j2k::encode(validImage())});
    EXPECT_EQ(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr), EC_J2KGeometryMismatch);
    // After a failure DCMTK must not list an uncompressed representation, or a caller could read
    // pixels that were never fully decoded.
    EXPECT_FALSE(pixelDataOf(dataset)->hasRepresentation(EXS_LittleEndianExplicit, nullptr));
    DJPEG2KRegistry::unregisterDecoder();
}

} // namespace
