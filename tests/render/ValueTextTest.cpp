// How the probe reads a value: as before for a stack that is not PET, as
// SUV with the measured value for PET, and with the reason where SUV is missing.

#include "VLValueText.h"

#include <gtest/gtest.h>

namespace {

// The factor is the SUV for one unit of the stored value. The Units string is BQML whatever unit
// is passed, so the g/ml case below shows that the text takes its unit from valueUnit when an SUV
// is known.
VLUptake withSuv(double factor, std::string unit, std::optional<double> activity = std::nullopt)
{
    VLSuvFactors factors;
    factors.bodyWeight = factor;
    factors.valueUnit = std::move(unit);
    factors.activityScale = activity;
    return {std::string("BQML"), VLSuvResult(factors)};
}

} // namespace

TEST(ValueText, ReadsAValueAsItsSuvWhereKnown)
{
    struct Case {
        const char *name;
        double value;
        VLUptake uptake;
        const char *text;
    };
    // The SUV has two decimals: 1234567.4 × 0.000001 gives 1.23. With an activity scale of 12.5,
    // 1,000 counts read as 12,500 Bq/ml; without one they stay counts. A missing SUV still shows
    // the value, followed by the reason.
    const Case cases[] = {
        {"not PET", 12345.5, {}, "12345.5"},
        {"not PET whole", -600, {}, "-600"},
        {"BQML", 12345.0, withSuv(3.42 / 12345.0, "Bq/ml"), "SUV 3.42 (12,345 Bq/ml)"},
        {"millions", 1234567.4, withSuv(1e-6, "Bq/ml"), "SUV 1.23 (1,234,567 Bq/ml)"},
        {"small", 42.0, withSuv(0.01, "Bq/ml"), "SUV 0.42 (42 Bq/ml)"},
        {"GML", 2.5, withSuv(1.0, "g/ml"), "SUV 2.50 (2.5 g/ml)"},
        {"counts as activity", 1000.0, {std::string("CNTS"), VLSuvResult(VLSuvFactors{0.002, {}, {}, "CNTS", 12.5, 0})},
         "SUV 2.00 (12,500 Bq/ml)"},
        {"counts", 1000.0, {std::string("CNTS"), VLSuvResult(VLSuvFactors{0.002, {}, {}, "CNTS", {}, 0})},
         "SUV 2.00 (1,000 CNTS)"},
        {"missing", 12345.0, {std::string("BQML"), VLSuvResult(VLFailure{"no Patient Weight"})},
         "12,345 Bq/ml, no SUV: no Patient Weight"},
        {"missing without units", 12345.0, {std::nullopt, VLSuvResult(VLFailure{"no Units"})},
         "12,345, no SUV: no Units"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VLValueText::reading(c.value, c.uptake), c.text) << c.name;
}

TEST(ValueText, GroupsThousands)
{
    // Rounding comes before grouping, or 999.6 would get no separator. The minus sign is not
    // counted as a digit, so −12345 splits after 12.
    EXPECT_EQ(VLValueText::grouped(999.6), "1,000");
    EXPECT_EQ(VLValueText::grouped(-12345.0), "-12,345");
    EXPECT_EQ(VLValueText::grouped(100.0), "100");
    EXPECT_EQ(VLValueText::grouped(0.0), "0");
}
