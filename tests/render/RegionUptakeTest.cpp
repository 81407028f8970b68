// The SUV statistics of an elliptical region over a PET volume: SUVmax and
// SUVmean of the region, SUVpeak of the 1 cm³ spheres centred on its voxels.

#include "RenderFixtures.h"
#include "VLMeasurement.h"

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
