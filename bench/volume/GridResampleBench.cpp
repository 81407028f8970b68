// Resampling a tilted 512 × 512 × 300 CT stack (18.5° of gantry tilt, 1.25 mm
// table steps, 0.49 mm pixels) to its regular grid. Two stacks:
//   planes on slices: even gaps, so every grid plane meets one acquired slice
//     and takes four taps per voxel (bilinear within the slice);
//   planes between slices: the first gap 10 % narrower sets a finer step, so
//     nearly every plane lies between two slices and takes eight taps.
// The acquired samples are made before timing; each iteration allocates and
// fills a new grid, as a load does.

#include "VLGridResample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint64_t size = 512;
constexpr size_t slices = 300;

VLGridInput tiltedStack(bool narrowFirstGap)
{
    const double tilt = 18.5 * M_PI / 180.0, tableStep = 1.25;
    VLGridInput input;
    for (size_t k = 0; k < slices; ++k) {
        const double z = double(k) * tableStep - (narrowFirstGap && k > 0 ? 0.1 * tableStep : 0.0);
        input.positions.push_back({-125.0, -125.0, z});
    }
    input.row = {1, 0, 0};
    input.column = {0, std::cos(tilt), std::sin(tilt)};
    input.columnSpacing = 0.488281;
    input.rowSpacing = 0.488281;
    input.width = size;
    input.height = size;
    return input;
}

// CT-like values: air around a disc of soft tissue with some texture.
const VLData &acquired()
{
    static const VLData volume = [] {
        std::vector<int16_t> samples(size * size * slices);
        for (size_t k = 0; k < slices; ++k)
            for (uint64_t y = 0; y < size; ++y)
                for (uint64_t x = 0; x < size; ++x) {
                    const double dx = double(x) - 256.0, dy = double(y) - 256.0;
                    const bool inside = dx * dx + dy * dy < 200.0 * 200.0;
                    samples[(k * size + y) * size + x] =
                        int16_t(inside ? 1000 + int((x * 7 + y * 13 + k * 31) % 200) : -1000);
                }
        VLData v;
        v.setWidth(size);
        v.setHeight(size);
        v.setDepth(slices);
        v.setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(int16_t)));
        return v;
    }();
    return volume;
}

void resampleBench(benchmark::State &state, bool narrowFirstGap)
{
    const VLResult<VLGridPlan> plan = VLGridPlan::make(tiltedStack(narrowFirstGap));
    if (!plan.ok() || !plan.value().needed()) {
        state.SkipWithError("the stack needs no grid");
        return;
    }
    const VLData &volume = acquired();
    for (auto _ : state) {
        VLResult<std::shared_ptr<VLData>> grid = VLGridResample::resample(volume, plan.value(), size_t(state.range(0)));
        if (!grid.ok()) {
            state.SkipWithError(grid.failure().reason.c_str());
            return;
        }
        benchmark::DoNotOptimize(grid.value()->data()->data());
    }
    const VLGrid &g = plan.value().grid();
    state.counters["voxels"] = double(g.voxels());
    state.counters["depth"] = double(g.depth);
}

void BM_ResamplePlanesOnSlices(benchmark::State &state) { resampleBench(state, false); }
void BM_ResamplePlanesBetweenSlices(benchmark::State &state) { resampleBench(state, true); }

} // namespace

// 0: the machine's cores.
BENCHMARK(BM_ResamplePlanesOnSlices)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResamplePlanesBetweenSlices)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
