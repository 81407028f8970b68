/*
 * Checks a transfer function, which gives each sample value a colour and an opacity, from its
 * lists of points. The tests share one small function from sample() and look at it in three ways:
 * what it returns for single values, tables and ranges, how its points move when a new window is
 * applied, and which message problem() gives when a point or the window is unusable. An empty
 * message means the function can be used, and the windowing tests rely on that to check their
 * results.
 */
#include "VLTransferFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Colour ramps red → green over 0 … 100; opacity 0 up to 10, rising to 0.5 at
// 20, falling back to 0 at 30 and staying there.
VLTransferFunction sample()
{
    // Level 50 and width 100 are the reference window that windowed() measures from. They span the
    // colour points exactly, 0 to 100, while the opacity points lie inside, so the two lists are
    // interpolated over different intervals.
    VLTransferFunction tf;
    tf.name = "sample";
    tf.level = 50.0;
    tf.width = 100.0;
    tf.colours = {{0.0, {1.0f, 0.0f, 0.0f}}, {100.0, {0.0f, 1.0f, 0.0f}}};
    tf.opacities = {{10.0, 0.0f}, {20.0, 0.5f}, {30.0, 0.0f}};
    return tf;
}

void expectNear(const glm::vec4 &actual, const glm::vec4 &expected)
{
    // The expected fractions are not exact in floating point, so each component gets a small
    // tolerance. EXPECT rather than ASSERT lets one run report all the components that are off.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], 1e-6) << "component " << c;
}

TEST(TransferFunction, InterpolatesLinearlyAndIsConstantBeyondTheEnds)
{
    const VLTransferFunction tf = sample();
    const struct {
        double value;
        glm::vec4 expected;
    } cases[] = {
        {-1000.0, {1.0f, 0.0f, 0.0f, 0.0f}}, {0.0, {1.0f, 0.0f, 0.0f, 0.0f}},  {15.0, {0.85f, 0.15f, 0.0f, 0.25f}},
        {20.0, {0.8f, 0.2f, 0.0f, 0.5f}},    {25.0, {0.75f, 0.25f, 0.0f, 0.25f}}, {100.0, {0.0f, 1.0f, 0.0f, 0.0f}},
        {5000.0, {0.0f, 1.0f, 0.0f, 0.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        expectNear(tf.at(c.value), c.expected);
    }
}

TEST(TransferFunction, TableSamplesEvenlyWithBothEndsIncluded)
{
    // Eleven entries over 0 to 100 lie 100 / (11 − 1) = 10 apart, so entry 2 stands for 20.
    // Dividing by 11 instead would leave out the upper end.
    const std::vector<glm::vec4> table = sample().table(0.0, 100.0, 11);
    ASSERT_EQ(table.size(), 11u);
    expectNear(table.front(), sample().at(0.0));
    expectNear(table[2], sample().at(20.0));
    expectNear(table.back(), sample().at(100.0));
    EXPECT_TRUE(sample().table(0.0, 1.0, 0).empty());
}

TEST(TransferFunction, WindowedMovesAndStretchesThePoints)
{
    // Reference window (50, 100) → (250, 200): v' = 250 + (v − 50) × 2.
    const VLTransferFunction moved = sample().windowed(250.0, 200.0);
    EXPECT_EQ(moved.level, 250.0);
    EXPECT_EQ(moved.width, 200.0);
    // The ends move to 250 − 50 × 2 = 150 and 250 + 50 × 2 = 350, the opacity peak at 20 to 250 −
    // 30 × 2 = 190. Only the positions change; colours and opacities stay with their points.
    EXPECT_DOUBLE_EQ(moved.colours[0].value, 150.0);
    EXPECT_DOUBLE_EQ(moved.colours[1].value, 350.0);
    EXPECT_DOUBLE_EQ(moved.opacities[1].value, 190.0);
    EXPECT_EQ(moved.colours[1].colour, sample().colours[1].colour);
    expectNear(moved.at(190.0), sample().at(20.0));
    // Windowing to its own reference window changes nothing.
    EXPECT_EQ(sample().windowed(50.0, 100.0), sample());
}

TEST(TransferFunction, WindowedToNoWidthStaysFiniteAndOrdered)
{
    // A width of 0 would put all points on one value, a negative one would reverse them, and NaN
    // would spread into each position. An empty problem() shows that the points still increase
    // strictly.
    for (double ww : {0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(ww);
        const VLTransferFunction moved = sample().windowed(40.0, ww);
        EXPECT_GT(moved.width, 0.0);
        EXPECT_EQ(moved.problem(), "");
        for (const VLOpacityPoint &point : moved.opacities)
            EXPECT_TRUE(std::isfinite(point.value));
    }
}

// Testing only the two ends would miss a peak between them, and testing only the points would miss
// a range that lies between two of them, such as 12 to 13.
TEST(TransferFunction, VisibleBetweenLooksAtTheEndsAndThePointsInside)
{
    const VLTransferFunction tf = sample();
    const struct {
        double low, high;
        bool visible;
    } cases[] = {
        {-100.0, 10.0, false}, // clear up to and including the first point
        {30.0, 500.0, false},  // clear from the last point on
        {5.0, 35.0, true},     // both ends clear, the peak inside
        {12.0, 13.0, true},    // wholly inside the rising part
        {20.0, 20.0, true},    // exactly the peak
        {35.0, 5.0, true},     // ends given the wrong way round
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " … " << c.high);
        EXPECT_EQ(tf.visibleBetween(c.low, c.high), c.visible);
    }
}

TEST(TransferFunction, ProblemNamesWhatMakesItUnusable)
{
    // NaN compares false with everything, so a check of the order alone would let it pass; it has
    // a message of its own.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *why;
        std::function<void(VLTransferFunction &)> change;
        const char *problem;
    } cases[] = {
        {"good", [](VLTransferFunction &) {}, ""},
        {"no name is fine", [](VLTransferFunction &tf) { tf.name.clear(); }, ""},
        {"no colours", [](VLTransferFunction &tf) { tf.colours.clear(); }, "no colour points"},
        {"no opacities", [](VLTransferFunction &tf) { tf.opacities.clear(); }, "no opacity points"},
        {"unsorted", [](VLTransferFunction &tf) { tf.opacities[1].value = 5.0; },
         "opacity points are not in increasing order at 5"},
        {"duplicate", [](VLTransferFunction &tf) { tf.colours[1].value = 0.0; }, "colour value 0 appears twice"},
        {"non-finite value", [](VLTransferFunction &tf) { tf.colours[1].value = nan; },
         "colour point value nan is not finite"},
        {"colour above 1", [](VLTransferFunction &tf) { tf.colours[0].colour.g = 1.5f; },
         "colour component 1.5 outside 0 … 1"},
        {"opacity above 1", [](VLTransferFunction &tf) { tf.opacities[1].opacity = 1.5f; },
         "opacity 1.5 outside 0 … 1"},
        {"negative opacity", [](VLTransferFunction &tf) { tf.opacities[1].opacity = -0.1f; },
         "opacity -0.1 outside 0 … 1"},
        {"zero width", [](VLTransferFunction &tf) { tf.width = 0.0; }, "width 0"},
        {"infinite width", [](VLTransferFunction &tf) { tf.width = INFINITY; }, "width inf"},
        {"non-finite level", [](VLTransferFunction &tf) { tf.level = nan; }, "level nan is not finite"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh copy for each case, so that one change cannot hide behind another.
        VLTransferFunction tf = sample();
        c.change(tf);
        EXPECT_EQ(tf.problem(), c.problem);
    }
}

TEST(TransferFunction, BlendModesRoundTripThroughTheirNames)
{
    const struct {
        VLBlendMode mode;
        const char *name;
    } cases[] = {{VLBlendMode::composite, "composite"},
                 {VLBlendMode::maximum, "max"},
                 {VLBlendMode::minimum, "min"},
                 {VLBlendMode::mean, "mean"}};
    for (const auto &c : cases) {
        EXPECT_STREQ(VLTransferFunction::blendName(c.mode), c.name);
        EXPECT_EQ(VLTransferFunction::blendNamed(c.name), c.mode);
    }
    // An unknown name gives no mode rather than a default, so the caller has to handle it.
    EXPECT_EQ(VLTransferFunction::blendNamed("average"), std::nullopt);
    EXPECT_EQ(VLTransferFunction::blendNamed(""), std::nullopt);
}

} // namespace
