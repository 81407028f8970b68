// Measurements (length, angle, elliptical region) and the scale bar, on
// volumes with known spacing and samples made here.

#include "RenderFixtures.h"
#include "VLMeasurement.h"
#include "VLMprState.h"
#include "VLScaleBar.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// A volume with the frame derived from it, kept together because statistics and labels need both:
// the frame places points in millimetres, the volume supplies the values.
struct Measured {
    std::shared_ptr<VLData> volume;
    VLVolumeFrame frame;
};

// 40 × 40 × 6 voxels of 0.5 / 2 / 3 mm, the value of each from its x index.
Measured measured(int16_t (*value)(uint64_t x))
{
    Measured m;
    m.volume = makeVolume(40, 40, 6, [value](uint64_t x, uint64_t, uint64_t) { return value(x); }, 0.5f, 2.0f, 3.0f);
    m.frame = VLVolumeFrame::forVolume(*m.volume);
    return m;
}

int16_t constant(uint64_t) { return 100; }
// The step lies between columns 19 and 20, so an ellipse centred on index 19.5 is split into equal
// halves.
int16_t twoValued(uint64_t x) { return x < 20 ? 0 : 200; }

// Sets just the kind and the points, in patient millimetres. The plane fields keep their defaults,
// which is enough for lengths and angles.
VLMeasurement with(VLMeasurementKind kind, std::vector<glm::dvec3> points)
{
    VLMeasurement m;
    m.kind = kind;
    m.points = std::move(points);
    return m;
}

// An ellipse on the plane z = 2 (index), centred on index (cx, 20) with
// semi-axes a along x and b along y in millimetres.
VLMeasurement ellipse(const VLVolumeFrame &frame, double cx, double a, double b)
{
    // An ellipse is stored as two opposite corners of its bounding box, not as centre and axes.
    // With a = 5 and b = 3 the corners are 10 mm apart in x and 6 mm in y, and both lie at the
    // height of the middle.
    const glm::dvec3 middle = frame.patientFromIndex({cx, 20, 2});
    VLMeasurement m = with(VLMeasurementKind::ellipse, {middle - glm::dvec3(a, b, 0), middle + glm::dvec3(a, b, 0)});
    m.planeOffset = middle.z;
    return m;
}

} // namespace

TEST(Measurement, LengthInMillimetresHonoursTheSpacing)
{
    const Measured m = measured(constant);
    struct Case {
        glm::dvec3 from, to; // indices
        double millimetres;
    };
    for (const Case &c : {Case{{0, 0, 0}, {4, 0, 0}, 2.0}, Case{{0, 0, 0}, {0, 3, 0}, 6.0}, Case{{0, 0, 0}, {0, 0, 2}, 6.0},
                          Case{{1, 1, 1}, {5, 4, 3}, std::sqrt(4.0 + 36.0 + 36.0)}}) {
        // The cases are given as indices and turned into millimetres here. The last one differs by
        // (4, 3, 2) voxels, which is (2, 6, 6) mm and so √76, about 8.72 mm.
        const VLMeasurement length =
            with(VLMeasurementKind::length, {m.frame.patientFromIndex(c.from), m.frame.patientFromIndex(c.to)});
        EXPECT_NEAR(length.lengthMillimetres(), c.millimetres, 1e-9);
    }
    // These points are already in millimetres, so the spacing must not be applied again: a 3-4-5
    // triangle gives 5.0 mm.
    EXPECT_EQ(with(VLMeasurementKind::length, {{0, 0, 0}, {3, 4, 0}}).label(*m.volume, m.frame), "5.0 mm");
}

TEST(Measurement, AngleAtTheVertex)
{
    // The vertex is the middle point of the three. In the 45° case the arms from it are (2, 2, 0)
    // and (4, 0, 0); the 180° case has opposite arms, where the cosine reaches its limit of −1.
    const Measured m = measured(constant);
    struct Case {
        glm::dvec3 end, vertex, other;
        double degrees;
        const char *label;
    };
    for (const Case &c : {Case{{5, 0, 0}, {0, 0, 0}, {0, 7, 0}, 90.0, "90.0\u00b0"},
                          Case{{3, 3, 0}, {1, 1, 0}, {5, 1, 0}, 45.0, "45.0\u00b0"},
                          Case{{-2, 0, 0}, {0, 0, 0}, {4, 0, 0}, 180.0, "180.0\u00b0"}}) {
        const VLMeasurement angle = with(VLMeasurementKind::angle, {c.end, c.vertex, c.other});
        EXPECT_NEAR(angle.angleDegrees(), c.degrees, 1e-9);
        EXPECT_EQ(angle.label(*m.volume, m.frame), c.label);
    }
    // Two points fix one arm, so an angle needs a third before it is complete.
    EXPECT_FALSE(with(VLMeasurementKind::angle, {{0, 0, 0}, {1, 0, 0}}).complete());
}

TEST(Measurement, EllipseStatisticsOnAConstantRegion)
{
    const Measured m = measured(constant);
    const VLMeasurement region = ellipse(m.frame, 20, 5, 3);
    const VLRegionStatistics s = region.regionStatistics(*m.volume, m.frame);
    EXPECT_DOUBLE_EQ(s.mean, 100.0);
    EXPECT_DOUBLE_EQ(s.standardDeviation, 0.0);
    EXPECT_DOUBLE_EQ(s.minimum, 100.0);
    EXPECT_DOUBLE_EQ(s.maximum, 100.0);
    // The tight tolerance shows that the area comes from the axes, π × 5 × 3 = 47.12 mm², and not
    // from counting samples, which would be off by the grid's coarseness at the outline.
    EXPECT_NEAR(s.areaSquareMillimetres, pi * 5 * 3, 1e-9);
    // A grid of the finest spacing (0.5 mm): about area / 0.25 samples.
    EXPECT_NEAR(double(s.samples), pi * 5 * 3 / 0.25, 0.1 * pi * 5 * 3 / 0.25);
    EXPECT_EQ(region.label(*m.volume, m.frame), "mean 100.0 sd 0.0 min 100 max 100 area 47.1 mm\u00b2");
}

TEST(Measurement, EllipseStatisticsNameTheirUnit)
{
    const Measured m = measured(constant);
    struct Case {
        const char *modality;
        const char *label;
    };
    // The unit follows each of the four values but not the area, which has its own. A modality
    // without a known unit, or an empty one, gives plain numbers.
    const Case cases[] = {
        {"CT", "mean 100.0 HU sd 0.0 HU min 100 HU max 100 HU area 47.1 mm\u00b2"},
        {"MR", "mean 100.0 sd 0.0 min 100 max 100 area 47.1 mm\u00b2"},
        {"", "mean 100.0 sd 0.0 min 100 max 100 area 47.1 mm\u00b2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.modality);
        VLMeasurement region = ellipse(m.frame, 20, 5, 3);
        region.valueUnit = VLMeasurement::unitOf(c.modality);
        EXPECT_EQ(region.label(*m.volume, m.frame), c.label);
    }
    // Lengths and angles keep their own units.
    VLMeasurement length = ellipse(m.frame, 20, 5, 3);
    // Read as a length, the ellipse's two corners become the end points. The unit is set on
    // purpose to show that the label leaves it out.
    length.kind = VLMeasurementKind::length;
    length.valueUnit = "HU";
    EXPECT_EQ(length.label(*m.volume, m.frame).find("HU"), std::string::npos);
}

TEST(Measurement, EllipseStatisticsOnTwoValues)
{
    // About 75.4 / 0.25 = 300 samples fall in this ellipse, so the exact share of each value is
    // left open and the mean gets a tolerance of 10.
    const Measured m = measured(twoValued);
    // Centred between x = 19 and 20, so about half the samples are 0 and half 200.
    const VLRegionStatistics s = ellipse(m.frame, 19.5, 6, 4).regionStatistics(*m.volume, m.frame);
    EXPECT_DOUBLE_EQ(s.minimum, 0.0);
    EXPECT_DOUBLE_EQ(s.maximum, 200.0);
    EXPECT_NEAR(s.mean, 100.0, 10.0);
    // Two values: sd² = mean × (200 − mean) whatever the share of each.
    EXPECT_NEAR(s.standardDeviation, std::sqrt(s.mean * (200.0 - s.mean)), 1e-9);
    EXPECT_NEAR(s.areaSquareMillimetres, pi * 6 * 4, 1e-9);
}

// A volume stored through a value map (activity past 16 bits) is measured in
// the file's units, as the probe reads it.
TEST(Measurement, EllipseStatisticsReadThroughTheValueMap)
{
    const Measured m = measured(twoValued);
    // The stored samples stay 0 and 200; reading through the map gives 0 × 1.5 + 40000 = 40000 and
    // 200 × 1.5 + 40000 = 40300.
    m.volume->setValueMap({1.5, 40000.0});
    const VLRegionStatistics s = ellipse(m.frame, 19.5, 6, 4).regionStatistics(*m.volume, m.frame);
    EXPECT_DOUBLE_EQ(s.minimum, 40000.0);
    EXPECT_DOUBLE_EQ(s.maximum, 40300.0);
    // The same two-value rule as for unmapped samples, shifted to the new ends. The tolerance is
    // wider because values near 40000 leave fewer digits for the small differences.
    EXPECT_NEAR(s.standardDeviation, std::sqrt((s.mean - 40000.0) * (40300.0 - s.mean)), 1e-6);
}

TEST(Measurement, EllipseSkipsPointsOutsideTheVolume)
{
    const Measured m = measured(constant);
    const VLRegionStatistics inside = ellipse(m.frame, 20, 5, 3).regionStatistics(*m.volume, m.frame);
    // Centred on the first column: only about half of it lies in the volume.
    const VLRegionStatistics edge = ellipse(m.frame, 0, 5, 3).regionStatistics(*m.volume, m.frame);
    EXPECT_DOUBLE_EQ(edge.mean, 100.0);
    // Samples outside are left out rather than counted as zero, which would pull the mean below
    // 100. The limit is 60 % and not half, since the centre column itself is inside.
    EXPECT_LT(edge.samples, inside.samples * 6 / 10);
    // The area stays that of the drawn ellipse, however much of it lies in the volume.
    EXPECT_NEAR(edge.areaSquareMillimetres, inside.areaSquareMillimetres, 1e-9);
}

TEST(Measurement, AHugeEllipseIsSampledOnACoarserGrid)
{
    const Measured m = measured(constant);
    // At 0.5 mm steps the round one would take π × 1e8 / 0.25, over a billion samples. The thin
    // one has an area of just 314 mm² but is 200 m long, so its area says little about the extent
    // of the grid.
    for (const glm::dvec2 axes : {glm::dvec2(1e4, 1e4), glm::dvec2(1e5, 1e-3)}) {
        const VLRegionStatistics s = ellipse(m.frame, 20, axes.x, axes.y).regionStatistics(*m.volume, m.frame);
        EXPECT_LE(s.samples, 1000000u);
        EXPECT_NEAR(s.areaSquareMillimetres, pi * axes.x * axes.y, 1e-6 * s.areaSquareMillimetres);
    }
}

TEST(Measurement, ShowsOnlyOnThePlaneItWasDrawnOn)
{
    const Measured m = measured(constant);
    VLMprState state;
    state.setVolume(m.volume);
    // The pane's mapping is asked for again after each change of state, since a measurement is
    // compared with the plane shown at that moment.
    state.setViewport(VLPlane::axial, {200, 200});
    const VLMeasurement drawn = VLMeasurement::onPane(VLMeasurementKind::length, state.mapping(VLPlane::axial));
    EXPECT_NEAR(drawn.planeTolerance, 1.5, 1e-9); // half of the 3 mm slice step
    EXPECT_TRUE(drawn.visibleOn(state.mapping(VLPlane::axial)));
    EXPECT_FALSE(drawn.visibleOn(state.mapping(VLPlane::coronal)));
    state.moveCrosshairTo(VLPlane::axial, {30, 170}); // same plane, elsewhere on it
    EXPECT_TRUE(drawn.visibleOn(state.mapping(VLPlane::axial)));
    // One step moves the plane by 3 mm, past the tolerance of 1.5 mm, so neighbouring slices do
    // not share a measurement.
    state.step(VLPlane::axial, 1);
    EXPECT_FALSE(drawn.visibleOn(state.mapping(VLPlane::axial)));
    state.step(VLPlane::axial, -1);
    EXPECT_TRUE(drawn.visibleOn(state.mapping(VLPlane::axial)));
}

TEST(ScaleBar, LongestRoundLengthThatFits)
{
    struct Case {
        double millimetresPerPixel, width;
        double millimetres;
        const char *label;
    };
    // A quarter of the width is the room.
    const Case cases[] = {
        {1.0, 400, 100, "100 mm"}, {0.5, 400, 50, "50 mm"},   {0.3, 400, 20, "20 mm"},
        {1.9, 400, 100, "100 mm"}, {2.0, 400, 200, "200 mm"}, {0.01, 400, 1, "1 mm"},
        {0.007, 400, 0.5, "0.5 mm"}, {0.0009, 400, 0.05, "0.05 mm"}, {12.0, 400, 1000, "1000 mm"},
        {0.0, 400, 0, ""},         {1.0, 0, 0, ""},
    };
    // The bar is the longest of 1, 2 or 5 times a power of ten that fits: at 0.3 mm per pixel a
    // quarter of 400 pixels is 30 mm, which gives 20 mm. A scale or width of zero gives no length
    // and an empty label.
    for (const Case &c : cases) {
        const VLScaleBar bar = VLScaleBar::forPane(c.millimetresPerPixel, c.width);
        EXPECT_NEAR(bar.millimetres, c.millimetres, 1e-12) << c.millimetresPerPixel;
        EXPECT_EQ(bar.label, c.label);
        // Skips the cases without a bar, where the scale may be zero and the division meaningless.
        // The small slack below is for a bar that fills its room exactly, as 200 mm at 2 mm per
        // pixel does.
        if (c.millimetres > 0) {
            EXPECT_NEAR(bar.pixels, c.millimetres / c.millimetresPerPixel, 1e-9);
            EXPECT_LE(bar.pixels, 0.25 * c.width + 1e-9);
        }
    }
}
