// What an elliptical region's label costs over PET, where it is worked out
// again at every repaint: the statistics and SUVmax, SUVmean and SUVpeak (a
// 1 cm³ sphere mean at every voxel of the region). A 2 mm PET of 300 × 300 ×
// 250 voxels, circles of 20, 50 and 100 mm radius; pure arithmetic, no
// display. The label should stay well within a frame (a few milliseconds).

#include "VLMeasurement.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::shared_ptr<VLData> petVolume()
{
    constexpr uint64_t width = 300, height = 300, depth = 250;
    std::vector<int16_t> samples(width * height * depth);
    // A smooth background with hot spots, so sphere means differ from place to place.
    for (uint64_t z = 0; z < depth; ++z)
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x)
                samples[(z * height + y) * width + x] = int16_t(1000 + (x * 7 + y * 13 + z * 3) % 500 +
                                                                ((x / 10 + y / 10 + z / 10) % 17 == 0 ? 8000 : 0));
    auto volume = std::make_shared<VLData>();
    volume->setWidth(width);
    volume->setHeight(height);
    volume->setDepth(depth);
    volume->setCellspaceX(2.0);
    volume->setCellspaceY(2.0);
    volume->setCellspaceZ(2.0);
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    volume->setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(int16_t)));
    return volume;
}

void BM_RegionLabelOverPet(benchmark::State &state)
{
    static const std::shared_ptr<VLData> volume = petVolume();
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(*volume);
    const double radius = double(state.range(0));
    VLMeasurement region;
    region.kind = VLMeasurementKind::ellipse;
    const glm::dvec3 middle = frame.patientFromIndex({150, 150, 125});
    region.points = {middle - glm::dvec3(radius, radius, 0), middle + glm::dvec3(radius, radius, 0)};
    region.planeOffset = middle.z;
    region.valueUnit = "Bq/ml";
    region.suvFactor = 0.0003;
    for (auto _ : state)
        benchmark::DoNotOptimize(region.label(*volume, frame));
}
BENCHMARK(BM_RegionLabelOverPet)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
