/*
 * Checks the narrowing of integer and floating-point samples to int16, and the linear map that
 * turns stored values back into the original ones. Whole values within the int16 range are stored
 * unchanged with an identity map. Other finite values are spread over -32768 to 32767. Non-finite
 * samples are counted and kept out of the range.
 */
#include "VLSampleNarrowing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The samples go in as a bare pointer with a type tag, so T and `type` must agree. `out` is sized
// first, because the narrowing writes through its pointer.
template <typename T>
VLSampleNarrowing::Result narrow(const std::vector<T> &in, VLSampleType type, std::vector<int16_t> &out)
{
    out.assign(in.size(), 0);
    return VLSampleNarrowing::narrow(type, in.data(), in.size(), out.data());
}

} // namespace

TEST(SampleNarrowing, ValuesThatFitAreStoredExactly)
{
    std::vector<int16_t> out;
    EXPECT_TRUE(narrow<uint16_t>({0, 1, 32767}, VLSampleType::uint16, out).map.isIdentity());
    EXPECT_EQ(out, (std::vector<int16_t>{0, 1, 32767}));
    EXPECT_TRUE(narrow<int32_t>({-1024, 3071}, VLSampleType::int32, out).map.isIdentity());
    EXPECT_EQ(out, (std::vector<int16_t>{-1024, 3071}));
    EXPECT_TRUE(narrow<float>({-1000.0f, 0.0f, 2000.0f}, VLSampleType::float32, out).map.isIdentity());
    EXPECT_EQ(out, (std::vector<int16_t>{-1000, 0, 2000}));
    EXPECT_TRUE(narrow<int8_t>({-128, 127}, VLSampleType::int8, out).map.isIdentity());
    EXPECT_EQ(out, (std::vector<int16_t>{-128, 127}));
}

TEST(SampleNarrowing, WideOrFractionalValuesAreMappedAndComeBackThroughTheMap)
{
    struct Case {
        std::vector<double> values;
    };
    for (const Case &c : {Case{{0.0, 65535.0, 40000.0}}, Case{{0.25, 0.5, 0.75}}, Case{{-1e6, 0.0, 1e6}},
                          Case{{4294967295.0, 0.0}}}) {
        std::vector<int16_t> out;
        const VLValueMap map = narrow<double>(c.values, VLSampleType::float64, out).map;
        ASSERT_FALSE(map.isIdentity());
        double lo = c.values[0], hi = c.values[0];
        for (size_t i = 0; i < c.values.size(); ++i) {
            // Rounding to the nearest step costs at most half a slope. For 0 to 65535 the slope is
            // 1 and the intercept 32768, so 40000 is stored as 7232.
            EXPECT_NEAR(map.value(out[i]), c.values[i], map.slope / 2 + 1e-9) << i;
            lo = std::min(lo, c.values[i]);
            hi = std::max(hi, c.values[i]);
        }
        EXPECT_NEAR(map.value(-32768), lo, 1e-9 * std::abs(lo) + 1e-12);
        EXPECT_NEAR(map.value(32767), hi, 1e-9 * std::abs(hi) + 1e-9);
    }
}

TEST(SampleNarrowing, NonFiniteAndEqualValuesAreSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<int16_t> out;
    // Equal values span no range, so the slope stays 1 and the intercept takes the value.
    const auto result = narrow<float>({nan, 0.5f, inf, 0.5f, -inf}, VLSampleType::float32, out);
    EXPECT_EQ(result.nonFinite, 3u);
    EXPECT_EQ(result.map.slope, 1.0);
    EXPECT_EQ(result.map.intercept, 0.5);
    EXPECT_EQ(out, (std::vector<int16_t>{-32768, 0, 32767, 0, -32768}));

    EXPECT_EQ(narrow<float>({}, VLSampleType::float32, out).nonFinite, 0u);
    EXPECT_TRUE(narrow<float>({nan, nan}, VLSampleType::float32, out).map.isUsable());
}
