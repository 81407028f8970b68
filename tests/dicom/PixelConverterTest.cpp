/*
 * Checks the pixel converter's arithmetic on small arrays with known results: masking, sign,
 * rescaling, saturation, widening, colour order and trace lines. The grey cases go through
 * convertOne, which repeats one sample over a long run and converts it both into a second buffer
 * and in place. grey builds the conversion settings and word turns a signed expectation into the
 * 16-bit pattern the converter stores. The trace test switches a global flag, so the order of its
 * three calls matters.
 */
#include "LogCapture.h"
#include "VLPixelConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

uint16_t convertOne(uint16_t stored, const VLGreyConversion &conversion)
{
    // A run long enough for the vectorised loop, with the sample of interest in every lane.
    std::vector<uint16_t> source(67, stored), target(67, 0xABCD);
    // 67 is no multiple of 4, 8 or 16, so a loop over such blocks also leaves a remainder to
    // convert. The 0xABCD filling makes a word that was not written differ from its converted
    // neighbours.
    VLPixelConverter::convertGrey16(source.data(), target.data(), source.size(), conversion);
    for (uint16_t word : target)
        EXPECT_EQ(word, target[0]);
    // Converting the stored words in place gives the same.
    VLPixelConverter::convertGrey16(source.data(), source.data(), source.size(), conversion);
    EXPECT_EQ(source, target);
    return target[0];
}

VLGreyConversion grey(uint16_t bitsStored, bool isSigned, bool rescaling, float slope = 1.0f, float intercept = 0.0f)
{
    // Settings not assigned here, such as monochrome1, keep the defaults of VLGreyConversion.
    VLGreyConversion conversion;
    conversion.bitsStored = bitsStored;
    conversion.isSigned = isSigned;
    conversion.rescaling = rescaling;
    conversion.slope = slope;
    conversion.intercept = intercept;
    return conversion;
}

// Negative values wrap modulo 65536: -1024 becomes 64512, or 0xFC00.
uint16_t word(int value) { return static_cast<uint16_t>(value); }

} // namespace

TEST(PixelConverter, GreySamples)
{
    // Worked rows: 0xF000 masked to 12 bits is 0, so the result is -1024. Stored -2000 is 0xF830,
    // and its low 12 bits are 0x830 = 2096, not sign-extended when there is no rescaling. 35000 *
    // 2 = 70000 wraps to 4464. The huge slopes saturate as 32-bit integers first, and the low
    // words of 0x7FFFFFFF and 0x80000000 are 0xFFFF and 0x0000.
    const struct {
        const char *what;
        uint16_t stored;
        VLGreyConversion conversion;
        uint16_t expected;
    } cases[] = {
        {"CT 12-bit zero", 0, grey(12, false, true, 1, -1024), word(-1024)},
        {"CT 12-bit top", 4095, grey(12, false, true, 1, -1024), 3071},
        {"high bits masked off", 0xF000, grey(12, false, true, 1, -1024), word(-1024)},
        {"unsigned 16 copied", 40000, grey(16, false, false), 0x9C40},
        {"signed 16 rescaled", word(-2000), grey(16, true, true, 1, 0), word(-2000)},
        {"signed 12 masked before sign", word(-2000), grey(12, true, false), 2096},
        {"10 bits masked", 0xFFFF, grey(10, false, false), 0x03FF},
        {"slope 0.5 unsigned", 3, grey(16, false, true, 0.5f, 0), 1},
        {"slope 0.5 signed truncates to zero", word(-3), grey(16, true, true, 0.5f, 0), word(-1)},
        {"result wraps", 35000, grey(16, false, true, 2, 0), word(70000 - 65536)},
        {"huge slope saturates high", 65535, grey(16, false, true, 1e30f, 0), 0xFFFF},
        {"huge negative slope saturates low", 65535, grey(16, false, true, -1e30f, 0), 0x0000},
        {"NaN intercept gives 0", 5, grey(16, false, true, 1, std::nanf("")), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(convertOne(c.stored, c.conversion), c.expected) << c.what;
}

TEST(PixelConverter, RescaleRoundsOnceAndSaturates)
{
    // 4097 * 4097 = 16785409 is not a float: rounded before adding 1 it would
    // give 16785408, one fused rounding of 16785410 keeps it.
    EXPECT_EQ(VLPixelConverter::rescale(4097, 4097.0f, 1.0f), 16785410);
    // The array path must round as rescale does: 16785410 - 256 * 65536 leaves 8194 in the low
    // word.
    EXPECT_EQ(convertOne(4097, grey(16, false, true, 4097.0f, 1.0f)), word(16785410 & 0xFFFF));
    EXPECT_EQ(VLPixelConverter::rescale(1, 1e30f, 0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(VLPixelConverter::rescale(1, -1e30f, 0), std::numeric_limits<int32_t>::min());
}

TEST(PixelConverter, EightBitSamplesAreWidened)
{
    const uint8_t source[] = {0, 200, 0x80};
    uint16_t target[3];
    VLPixelConverter::convertGrey8(source, target, 3, grey(8, false, false));
    EXPECT_EQ(target[1], 200);
    // Read as signed bytes, 200 is -56 and 0x80 is -128, so the sign has to be extended before 10
    // is added.
    VLPixelConverter::convertGrey8(source, target, 3, grey(8, true, true, 1, 10));
    EXPECT_EQ(target[1], word(-56 + 10));
    EXPECT_EQ(target[2], word(-128 + 10));
}

TEST(PixelConverter, ColourBecomesBlueGreenRedAlpha)
{
    const uint8_t source[] = {10, 20, 30, 40, 50, 60};
    uint8_t target[8];
    // The three-byte pixels grow to four, so the target needs 8 bytes for 2 pixels; alpha is
    // filled with 255.
    VLPixelConverter::convertRGB(source, target, 2);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 8), (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 255}));
}

TEST(PixelConverter, Monochrome1LineForEveryRescaledUnsignedPixelAtTraceLevel)
{
    LogCapture capture;
    vlSetTraceEnabled(true);
    VLGreyConversion conversion = grey(16, false, true, 2, 1);
    conversion.monochrome1 = true;
    const uint16_t source[] = {1, 2, 3, 4};
    uint16_t target[4];
    // This call alone may log: sample 1 gives 1 * 2 + 1 = 3, sample 4 gives 9. The second call has
    // rescaling off. For the third, rescaling is on again, so the disabled trace is what must keep
    // it silent.
    VLPixelConverter::convertGrey16(source, target, 4, conversion);
    conversion.rescaling = false;
    VLPixelConverter::convertGrey16(source, target, 4, conversion);
    vlSetTraceEnabled(false);
    conversion.rescaling = true;
    VLPixelConverter::convertGrey16(source, target, 4, conversion);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "pix16: 1 spix16: 3 unsigned16 MONOCHROME1 case",
                                   "pix16: 2 spix16: 5 unsigned16 MONOCHROME1 case",
                                   "pix16: 3 spix16: 7 unsigned16 MONOCHROME1 case",
                                   "pix16: 4 spix16: 9 unsigned16 MONOCHROME1 case",
                               }));
}
