// Building the brick grid of the sample volume (512 × 512 × 463): the whole
// volume is read once per iteration, so this is bound by memory bandwidth.
// The sample volume is read from disk before timing.

#include "VLBrickGrid.h"
#include "VLSampleVolume.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::shared_ptr<VLData> sampleVolume()
{
    static const std::shared_ptr<VLData> volume = [] {
        VLSampleVolume::setResourceDirectory(VLVIEW_SAMPLE_DIR);
        return VLData::initWithBundle();
    }();
    return volume;
}

void BM_BuildBrickGrid(benchmark::State &state)
{
    const std::shared_ptr<VLData> volume = sampleVolume();
    if (!volume || VLBrickGrid::build(*volume, 1).empty()) {
        state.SkipWithError("the sample volume is missing");
        return;
    }
    for (auto _ : state) {
        VLBrickGrid grid = VLBrickGrid::build(*volume, unsigned(state.range(0)));
        benchmark::DoNotOptimize(grid.ranges().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(volume->data()->size()));
}

} // namespace

// 0: the machine's cores.
BENCHMARK(BM_BuildBrickGrid)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
