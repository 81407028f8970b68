// The SUV statistics of an elliptical region over a PET volume: SUVmax and
// SUVmean of the region, SUVpeak of the 1 cm³ spheres centred on its voxels;
// and a segment's volume and SUV over a PET of another grid.

#include "RenderFixtures.h"
#include "VLMeasurement.h"
#include "VLMeasurementSegments.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double factor = 0.01; // SUV per Bq/ml

// 20 × 20 × 10 voxels of 2 mm, 100 Bq/ml but where hot says otherwise.
struct Pet {
    std::shared_ptr<VLData> volume;
    VLVolumeFrame frame;
};

Pet pet(std::function<int16_t(uint64_t, uint64_t, uint64_t)> value)
{
    Pet p;
    p.volume = makeVolume(20, 20, 10, std::move(value), 2.0f, 2.0f, 2.0f);
    p.frame = VLVolumeFrame::forVolume(*p.volume);
    return p;
}

// A circle of radius 5 mm on slice 5 around voxel (10, 10).
VLMeasurement region(const VLVolumeFrame &frame, std::optional<double> suv)
{
    VLMeasurement m;
    m.kind = VLMeasurementKind::ellipse;
    const glm::dvec3 middle = frame.patientFromIndex({10, 10, 5});
    m.points = {middle - glm::dvec3(5, 5, 0), middle + glm::dvec3(5, 5, 0)};
    m.planeOffset = middle.z;
    m.suvFactor = suv;
    return m;
}

// The voxels of 2 mm whose centres lie within the 1 cm³ sphere's radius of a centre.
double sphereVoxels()
{
    const double radius = std::cbrt(3000.0 / (4.0 * pi)) / 2.0;
    int count = 0;
    for (int k = -4; k <= 4; ++k)
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i)
                count += i * i + j * j + k * k <= radius * radius;
    return count;
}

} // namespace

TEST(RegionUptake, AConstantRegionReadsOneSuvThroughout)
{
    const Pet p = pet([](uint64_t, uint64_t, uint64_t) { return int16_t(100); });
    const VLMeasurement m = region(p.frame, factor);
    const VLRegionStatistics s = m.regionStatistics(*p.volume, p.frame);
    ASSERT_TRUE(s.suvMax && s.suvMean && s.suvPeak);
    EXPECT_DOUBLE_EQ(*s.suvMax, 1.0);
    EXPECT_DOUBLE_EQ(*s.suvMean, 1.0);
    EXPECT_DOUBLE_EQ(*s.suvPeak, 1.0);
    VLMeasurement labelled = m;
    labelled.valueUnit = "Bq/ml";
    const std::string label = labelled.label(*p.volume, p.frame);
    EXPECT_NE(label.find("mean 100.0 Bq/ml sd 0.0 Bq/ml min 100 Bq/ml max 100 Bq/ml area 78.5 mm\u00b2 "
                         "SUVmax 1.00 SUVmean 1.00 SUVpeak 1.00"),
              std::string::npos)
        << label;
}

TEST(RegionUptake, PeakIsTheHottestSphereMeanAndReachesPastTheSlice)
{
    struct Case {
        const char *name;
        std::array<uint64_t, 3> hot; // the one voxel of 1000 Bq/ml
        double suvMax;
        double suvPeak;
    };
    const double n = sphereVoxels();
    const double hotSphere = (1000.0 + (n - 1.0) * 100.0) / n * factor;
    const Case cases[] = {
        {"in the region", {10, 10, 5}, 10.0, hotSphere},
        // On the next slice: outside the region, inside the sphere of its centre.
        {"above the region", {10, 10, 6}, 1.0, hotSphere},
        // Far from every centre: the peak stays at the background.
        {"far away", {1, 1, 0}, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Pet p = pet([hot = c.hot](uint64_t x, uint64_t y, uint64_t z) {
            return int16_t(x == hot[0] && y == hot[1] && z == hot[2] ? 1000 : 100);
        });
        const VLRegionStatistics s = region(p.frame, factor).regionStatistics(*p.volume, p.frame);
        ASSERT_TRUE(s.suvMax && s.suvPeak);
        EXPECT_NEAR(*s.suvMax, c.suvMax, 1e-12);
        EXPECT_NEAR(*s.suvPeak, c.suvPeak, 1e-12);
        EXPECT_NEAR(*s.suvMean, s.mean * factor, 1e-12);
    }
}

TEST(RegionUptake, ARegionWithoutSuvKeepsItsLabel)
{
    const Pet p = pet([](uint64_t, uint64_t, uint64_t) { return int16_t(100); });
    const VLMeasurement m = region(p.frame, std::nullopt);
    const VLRegionStatistics s = m.regionStatistics(*p.volume, p.frame);
    EXPECT_FALSE(s.suvMax || s.suvMean || s.suvPeak);
    EXPECT_EQ(m.label(*p.volume, p.frame), "mean 100.0 sd 0.0 min 100 max 100 area 78.5 mm\u00b2");
}

namespace {

// A volume of 16-bit samples, row by row, with its place.
std::shared_ptr<VLData> placed(uint64_t width, uint64_t height, double spacing, glm::dvec3 origin,
                               const std::vector<uint16_t> &samples)
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(width);
    volume->setHeight(height);
    volume->setDepth(1);
    volume->setCellspaceX(spacing);
    volume->setCellspaceY(spacing);
    volume->setCellspaceZ(spacing);
    volume->setOrigin({origin.x, origin.y, origin.z});
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    volume->setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(uint16_t)));
    return volume;
}

} // namespace

// Segments measured over a PET of another grid: 1 mm labels, 2 mm PET voxels
// whose centres lie half a millimetre off the labels'.
TEST(SegmentUptake, VolumeAndSuvOfEachSegmentThroughPatientCoordinates)
{
    // 6 × 4 labels: segment 1 along the first row, 2 at two corners of the
    // last, 3 at a voxel beyond the PET's edge.
    std::vector<uint16_t> labels(24, 0);
    for (int x = 0; x < 4; ++x)
        labels[x] = 1;
    labels[3 * 6 + 0] = 2;
    labels[3 * 6 + 3] = 2;
    labels[5] = 3;
    const VLLabelVolume segments(placed(6, 4, 1.0, {0, 0, 0}, labels), {});
    const std::shared_ptr<VLData> pet = placed(2, 2, 2.0, {0.5, 0.5, 0}, {100, 200, 300, 400});

    const std::vector<VLSegmentMeasure> measures = VLMeasurementSegments::measure(segments, pet.get(), factor);
    ASSERT_EQ(measures.size(), 3u);
    const struct {
        uint32_t value;
        uint64_t voxels;
        std::optional<double> suvMax, suvMean;
    } expected[] = {{1, 4, 2.0, 1.5}, {2, 2, 4.0, 3.5}, {3, 1, std::nullopt, std::nullopt}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(measures[i].value, expected[i].value);
        EXPECT_EQ(measures[i].voxels, expected[i].voxels);
        EXPECT_DOUBLE_EQ(measures[i].millilitres, double(expected[i].voxels) / 1000.0);
        ASSERT_EQ(measures[i].suvMax.has_value(), expected[i].suvMax.has_value());
        if (expected[i].suvMax) {
            EXPECT_NEAR(*measures[i].suvMax, *expected[i].suvMax, 1e-12);
            EXPECT_NEAR(*measures[i].suvMean, *expected[i].suvMean, 1e-12);
        }
    }
    // Without SUV only the volumes are measured.
    for (const VLSegmentMeasure &measure : VLMeasurementSegments::measure(segments, pet.get()))
        EXPECT_FALSE(measure.suvMax || measure.suvMean);
}
