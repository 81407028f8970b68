// The HTJ2K decoder on codestreams made in memory: every sample comes back
// for lossless coding, lossy coding stays close and within the sample depth,
// reduced decodes are smaller pictures of the same image, and a codestream
// that does not fit the frame, or ends early, is refused before decoding.

#include "HTJ2KFixture.h"

#include <htj2kcodec/hjdecode.h>
#include <htj2kcodec/hjerror.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One coding format for DecodeCase. The name becomes part of the gtest name, so it must be unique
// and hold only letters and digits.
struct Case {
    const char *name;
    uint32_t components;
    uint32_t precision;
    bool isSigned;
    bool reversible;
    bool planar;
};

// Smooth content with some noise, spanning most of the sample range.
j2k::Image makeImage(uint32_t width, uint32_t height, uint32_t components, uint32_t precision, bool isSigned)
{
    j2k::Image image;
    image.width = width;
    image.height = height;
    image.precision = precision;
    image.isSigned = isSigned;
    // For 16 bits top is 65535 and the signed shift is 32768, so signed samples run from -32768 to
    // 32767.
    const int32_t top = (1 << precision) - 1;
    const int32_t shift = isSigned ? 1 << (precision - 1) : 0;
    for (uint32_t c = 0; c < components; ++c)
        image.planes.push_back(j2k::Image::plane(width, height, [&](uint32_t x, uint32_t y) {
            // The 40 in the divisor outweighs the component offset for the one or three components
            // used here, so the ramp stays below top. At the last pixel of a 37 x 29 image it is
            // 392 * 65535 / 444 = 57859.
            const int32_t smooth = static_cast<int32_t>((x * 7 + y * 5 + c * 11) * top / (width * 7 + height * 5 + 40));
            const int32_t noise = static_cast<int32_t>((x * 31 + y * 17 + c) % 7);
            // Clamping comes before the shift, because 0 to top is the range of the unshifted
            // value.
            return std::clamp(smooth + noise, 0, top) - shift;
        }));
    return image;
}

// Describes a frame that fits the image exactly. Tests of refusals start from this and change
// single fields, so that only the changed field can be the cause.
HTJ2KFrameFormat formatOf(const j2k::Image &image, bool planar = false, uint16_t reduce = 0)
{
    HTJ2KFrameFormat format;
    format.columns = static_cast<Uint16>(image.width);
    format.rows = static_cast<Uint16>(image.height);
    format.samplesPerPixel = static_cast<Uint16>(image.planes.size());
    // Precisions from 9 to 16 take a 16-bit word, so 12-bit samples leave the top four bits of
    // each word spare.
    format.bitsAllocated = image.precision > 8 ? 16 : 8;
    format.planar = planar;
    format.reduce = reduce;
    return format;
}

// Sample (x, y) of component c of a decoded frame, as a signed or unsigned value.
int32_t sampleAt(const std::vector<uint8_t> &frame, const HTJ2KFrameFormat &format, bool isSigned, uint32_t c,
                 uint32_t x, uint32_t y)
{
    // The decoded size is used, not the coded one, because a reduced frame has shorter rows.
    const size_t width = format.decodedColumns(), height = format.decodedRows();
    // For component 1 at (2, 1) in a 37 x 29 RGB frame, the planar index is 1073 + 37 + 2 = 1112
    // and the interleaved one is 39 * 3 + 1 = 118.
    const size_t index = format.planar ? c * width * height + y * width + x
                                       : (y * width + x) * format.samplesPerPixel + c;
    if (format.bitsAllocated > 8) {
        uint16_t word = 0;
        // Words are read in the host's byte order; memcpy avoids an unaligned or aliased read from
        // the byte buffer.
        std::memcpy(&word, frame.data() + 2 * index, 2);
        return isSigned ? static_cast<int16_t>(word) : word;
    }
    return isSigned ? static_cast<int8_t>(frame[index]) : frame[index];
}

// Sizes the buffer from the format it is given, even when that format does not match the
// codestream. A refusal seen through this helper is therefore not caused by a short buffer.
OFCondition decode(const j2k::Bytes &codestream, const HTJ2KFrameFormat &format, std::vector<uint8_t> &frame)
{
    frame.assign(format.decodedBytes(), 0);
    return HTJ2KDecoder::decodeFrame(codestream.data(), codestream.size(), format, frame.data(), frame.size());
}

class DecodeCase : public testing::TestWithParam<Case> {};

TEST_P(DecodeCase, SamplesComeBackAsCoded)
{
    const Case &c = GetParam();
    // Odd sides make the wavelet halvings uneven: 37 goes to 19, 10 and 5.
    const j2k::Image image = makeImage(37, 29, c.components, c.precision, c.isSigned);
    htj2k::Coding coding;
    coding.reversible = c.reversible;
    // OpenJPH 0.9's irreversible coding goes wrong on sides shorter than
    // 2^levels; frames are far larger than this small image.
    coding.levels = 3;
    const HTJ2KFrameFormat format = formatOf(image, c.planar);
    std::vector<uint8_t> frame;
    const OFCondition result = decode(htj2k::encode(image, coding), format, frame);
    ASSERT_TRUE(result.good()) << result.text();
    // For signed 16-bit samples the valid range is -32768 up to, but not including, 32768.
    const int32_t range = 1 << c.precision;
    const int32_t low = c.isSigned ? -range / 2 : 0;
    int32_t worst = 0;
    for (uint32_t comp = 0; comp < c.components; ++comp)
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                const int32_t got = sampleAt(frame, format, c.isSigned, comp, x, y);
                // The bounds matter most for 12-bit samples, where the word could hold 4096 and
                // more. Where the precision fills the word, a value that wraps round shows up in
                // worst instead.
                ASSERT_GE(got, low);
                ASSERT_LT(got, low + range);
                worst = std::max(worst, std::abs(got - image.planes[comp][y * image.width + x]));
            }
    // Integer division sets the lossy limit: 65536 / 50 = 1310 for 16 bits and 256 / 50 = 5 for 8
    // bits.
    if (c.reversible)
        EXPECT_EQ(worst, 0);
    else
        EXPECT_LE(worst, range / 50) << "lossy coding strays too far";
}

// After the name, the values are components, precision, isSigned, reversible and planar.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeCase,
                         testing::Values(Case{"Grey16Unsigned", 1, 16, false, true, false},
                                         Case{"Grey16Signed", 1, 16, true, true, false},
                                         Case{"Grey12Unsigned", 1, 12, false, true, false},
                                         Case{"Grey8Unsigned", 1, 8, false, true, false},
                                         Case{"Grey8Signed", 1, 8, true, true, false},
                                         Case{"RgbByPixel", 3, 8, false, true, false},
                                         Case{"RgbByPlane", 3, 8, false, true, true},
                                         Case{"LossyGrey16", 1, 16, false, false, false},
                                         Case{"LossySigned16", 1, 16, true, false, false},
                                         Case{"LossyRgb", 3, 8, false, false, false}),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(HTJ2KDecoder, ReducedDecodesAreSmallerPicturesOfTheImage)
{
    const j2k::Image image = makeImage(101, 67, 1, 16, false);
    const j2k::Bytes codestream = htj2k::encode(image);
    for (uint16_t reduce : {1, 2, 3}) {
        const HTJ2KFrameFormat format = formatOf(image, false, reduce);
        // Sides are halved with rounding up: 101 x 67 becomes 51 x 34, then 26 x 17, then 13 x 9.
        EXPECT_EQ(format.decodedColumns(), (101u + (1u << reduce) - 1) >> reduce);
        EXPECT_EQ(format.decodedRows(), (67u + (1u << reduce) - 1) >> reduce);
        std::vector<uint8_t> frame;
        const OFCondition result = decode(codestream, format, frame);
        ASSERT_TRUE(result.good()) << reduce << ": " << result.text();
        // The smooth image: each reduced sample is near the full one it stands for.
        const int32_t tolerance = 65535 / 40;
        // Reduced sample (x, y) is compared with the full sample at (x << reduce, y << reduce),
        // leaving out the last row and column. The image rises by about 424 per column and the
        // tolerance is 65535 / 40 = 1638, so at reduce 3 a picture shifted by one reduced column,
        // about 3392, would fail.
        for (uint32_t y = 0; y + 1 < format.decodedRows(); ++y)
            for (uint32_t x = 0; x + 1 < format.decodedColumns(); ++x)
                ASSERT_NEAR(sampleAt(frame, format, false, 0, x, y),
                            image.planes[0][(y << reduce) * image.width + (x << reduce)], tolerance)
                    << "reduce " << reduce << " at " << x << ", " << y;
    }
}

TEST(HTJ2KDecoder, ReducingBeyondTheLevelsIsRefused)
{
    const j2k::Image image = makeImage(40, 40, 1, 16, false);
    htj2k::Coding coding;
    // The 40 x 40 image is large enough for three halvings, so the refusal comes from the
    // codestream having only two levels.
    coding.levels = 2;
    std::vector<uint8_t> frame;
    EXPECT_TRUE(decode(htj2k::encode(image, coding), formatOf(image, false, 3), frame).bad());
}

// Levels past the shorter side's halvings leave empty resolutions, which
// OpenJPH mishandles: such codestreams are refused.
TEST(HTJ2KDecoder, LevelsBeyondTheImageAreRefused)
{
    const j2k::Image image = makeImage(40, 12, 1, 16, false);
    htj2k::Coding coding;
    // Four halvings need a side of 2^4 = 16, more than the 12 rows here. The three levels tried
    // further down need only 8.
    coding.levels = 4;
    // Stays off for both encodes, so they differ in nothing but the number of levels.
    coding.fitLevels = false;
    std::vector<uint8_t> frame;
    EXPECT_EQ(decode(htj2k::encode(image, coding), formatOf(image), frame), OFCondition(EC_HTJ2KCodingUnsupported));
    coding.levels = 3;
    EXPECT_TRUE(decode(htj2k::encode(image, coding), formatOf(image), frame).good());
}

TEST(HTJ2KDecoder, TiledCodestreamsDecode)
{
    const j2k::Image image = makeImage(70, 50, 1, 16, true);
    htj2k::Coding coding;
    // Cuts 70 x 50 into 3 x 2 tiles, the last column 6 wide and the last row 18 high. Three levels
    // must still decode although the narrow tiles are shorter than 2^3, so the limit on levels
    // follows the image and not the tile.
    coding.tileSide = 32;
    coding.levels = 3;
    const HTJ2KFrameFormat format = formatOf(image);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(decode(htj2k::encode(image, coding), format, frame).good());
    // An exact comparison needs lossless coding, which this test takes from the defaults of
    // Coding.
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            ASSERT_EQ(sampleAt(frame, format, true, 0, x, y), image.planes[0][y * image.width + x]);
}

// The frame attributes to claim for a fixed codestream, and the condition that must come back. The
// condition is held by address and becomes an OFCondition only when compared.
struct Mismatch {
    const char *name;
    int columns;
    int rows;
    int samplesPerPixel;
    int bitsAllocated;
    OFConditionConst const *expected;
};

class MismatchCase : public testing::TestWithParam<Mismatch> {};

// A 3-component 16-bit codestream of 20 x 10 against a frame the attributes
// describe otherwise.
TEST_P(MismatchCase, IsRefusedBeforeDecoding)
{
    const Mismatch &m = GetParam();
    const j2k::Image image = makeImage(20, 10, 3, 16, false);
    HTJ2KFrameFormat format = formatOf(image);
    format.columns = static_cast<Uint16>(m.columns);
    format.rows = static_cast<Uint16>(m.rows);
    format.samplesPerPixel = static_cast<Uint16>(m.samplesPerPixel);
    format.bitsAllocated = static_cast<Uint16>(m.bitsAllocated);
    std::vector<uint8_t> frame;
    const OFCondition result = decode(htj2k::encode(image), format, frame);
    EXPECT_EQ(result, OFCondition(*m.expected)) << result.text();
}

// Each row differs from the true 20 x 10, 3 samples, 16 bits in one value, so the expected
// condition has a single possible cause.
INSTANTIATE_TEST_SUITE_P(Attributes, MismatchCase,
                         testing::Values(Mismatch{"Columns", 21, 10, 3, 16, &EC_HTJ2KSizeMismatch},
                                         Mismatch{"Rows", 20, 9, 3, 16, &EC_HTJ2KSizeMismatch},
                                         Mismatch{"MoreComponentsThanSamples", 20, 10, 1, 16,
                                                  &EC_HTJ2KTooManyComponents},
                                         Mismatch{"DeeperThanBitsAllocated", 20, 10, 3, 8,
                                                  &EC_HTJ2KBitDepthMismatch}),
                         [](const testing::TestParamInfo<Mismatch> &info) { return std::string(info.param.name); });

// Needs a test of its own because the codestream in MismatchCase has three components, while this
// one must have fewer than the three samples claimed.
TEST(HTJ2KDecoder, FewerComponentsThanSamplesAreRefused)
{
    const j2k::Image image = makeImage(20, 10, 1, 8, false);
    HTJ2KFrameFormat format = formatOf(image);
    format.samplesPerPixel = 3;
    std::vector<uint8_t> frame;
    EXPECT_EQ(decode(htj2k::encode(image), format, frame), OFCondition(EC_HTJ2KTooFewComponents));
}

TEST(HTJ2KDecoder, TruncatedCodestreamsAreRefusedAtEveryLength)
{
    const j2k::Image image = makeImage(64, 48, 1, 16, false);
    const j2k::Bytes whole = htj2k::encode(image);
    const HTJ2KFrameFormat format = formatOf(image);
    std::vector<uint8_t> frame(format.decodedBytes());
    // The step grows with the length: every length up to 8 is tried, then 10, 12 and so on, which
    // covers the headers densely and the long coded data sparsely. The longest prefix tried is at
    // least two bytes short of the whole.
    for (size_t length = 0; length + 1 < whole.size(); length += 1 + length / 8) {
        const OFCondition result = HTJ2KDecoder::decodeFrame(whole.data(), length, format, frame.data(), frame.size());
        // Both conditions are right, depending on whether the cut falls within the headers or
        // after them.
        EXPECT_TRUE(result == OFCondition(EC_HTJ2KTruncated) || result == OFCondition(EC_HTJ2KNoHeader))
            << "length " << length << ": " << result.text();
    }
}

TEST(HTJ2KDecoder, ASmallBufferAndNoCodestreamAreRefused)
{
    const j2k::Image image = makeImage(16, 16, 1, 16, false);
    const j2k::Bytes codestream = htj2k::encode(image);
    const HTJ2KFrameFormat format = formatOf(image);
    // One byte short of the 16 * 16 * 2 = 512 that the frame needs, with a codestream that is
    // otherwise valid.
    std::vector<uint8_t> frame(format.decodedBytes() - 1);
    EXPECT_EQ(HTJ2KDecoder::decodeFrame(codestream.data(), codestream.size(), format, frame.data(), frame.size()),
              OFCondition(EC_HTJ2KBufferTooSmall));
    const std::vector<uint8_t> garbage(200, 0x5A);
    // Back to full size, so that the garbage is the only reason left to refuse.
    frame.resize(format.decodedBytes());
    EXPECT_EQ(HTJ2KDecoder::decodeFrame(garbage.data(), garbage.size(), format, frame.data(), frame.size()),
              OFCondition(EC_HTJ2KNoHeader));
}

// Damage inside the coded data is either decoded into something or refused;
// never more.
TEST(HTJ2KDecoder, DamagedCodedDataEndsInACondition)
{
    const j2k::Image image = makeImage(64, 64, 1, 16, false);
    const j2k::Bytes whole = htj2k::encode(image);
    const HTJ2KFrameFormat format = formatOf(image);
    std::vector<uint8_t> frame(format.decodedBytes());
    // Starts at byte 0, so the headers are damaged too. Nothing is asserted about the result or
    // the samples: the test passes if each call returns.
    for (size_t at = 0; at < whole.size(); at += 3) {
        // A new copy on each pass keeps the damage to one byte, and XOR with a nonzero value is
        // certain to change it.
        j2k::Bytes damaged = whole;
        damaged[at] ^= 0xA5;
        (void)HTJ2KDecoder::decodeFrame(damaged.data(), damaged.size(), format, frame.data(), frame.size());
    }
}

} // namespace
