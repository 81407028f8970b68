/*
 * Pins down how loosely written DICOM text becomes numbers and which byte strings pass as UTF-8.
 * Tables pair a text with the expected value and print the text on a mismatch.
 */
#include "VLTextValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VLTextValues;

TEST(TextValues, LeadingNumberIsTheDecimalNumberAtTheStart)
{
    // Reading stops at the first character that cannot continue a number: 1e keeps 1 because no
    // exponent digits follow, 0x10 keeps 0, and 1e999 overflows to infinity. Text without a
    // leading number gives 0.
    const struct {
        const char *text;
        float expected;
    } cases[] = {
        {"40\\400", 40.0f}, {"  -1024.5", -1024.5f}, {"+7", 7.0f},     {".5", 0.5f},   {"5.", 5.0f},
        {"1.5e-1", 0.15f},  {"2E2x", 200.0f},        {"1e", 1.0f},      {"abc", 0.0f},  {"", 0.0f},
        {"-", 0.0f},        {"0x10", 0.0f},          {"\t12mm", 12.0f}, {"1.2.3", 1.2f}, {"1e999", HUGE_VALF},
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(leadingFloat(c.text), c.expected) << c.text;
}

TEST(TextValues, PixelSpacingFromRunsOfDigitsAndDots)
{
    // Two runs give y, then x. An exponent breaks a run: 1.5e-1 twice splits into 1.5, 1, 1.5 and
    // 1, so both spacings fall back to 1.
    const struct {
        const char *text;
        float x;
        float y;
    } cases[] = {
        {"0.5\\0.25", 0.25f, 0.5f},        // row spacing first
        {"1/1", 1.0f, 1.0f},               // the text used when Pixel Spacing is absent
        {"0.7", 1.0f, 0.7f},               // one value: y from the leading number
        {"1.5e-1\\1.5e-1", 1.0f, 1.0f},    // four runs
        {"", 1.0f, 1.0f},
        {"mm", 1.0f, 1.0f},
        {"0.3\\0.3\\0.3", 1.0f, 1.0f},
    };
    for (const auto &c : cases) {
        const PixelSpacing spacing = parsePixelSpacing(c.text);
        EXPECT_FLOAT_EQ(spacing.x, c.x) << c.text;
        EXPECT_FLOAT_EQ(spacing.y, c.y) << c.text;
    }
}

TEST(TextValues, Utf8Validation)
{
    EXPECT_TRUE(isValidUtf8("DOE^JANE"));
    EXPECT_TRUE(isValidUtf8("M\xC3\xBCller"));             // Müller
    EXPECT_TRUE(isValidUtf8("\xE5\xB1\xB1\xE7\x94\xB0"));  // 山田
    EXPECT_FALSE(isValidUtf8("M\xFCller"));                // Latin-1
    EXPECT_FALSE(isValidUtf8("\xC3"));                     // cut short
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));                 // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));             // surrogate
}
