// The reduced copy a GPU too small for a volume draws from: a 256 × 256 ×
// 2600 volume (past the software renderer's 2048 a side) joined by 2 along
// z, on one thread and on every core. It runs once per volume shown in MPR
// or 3D, so it should stay well under the volume's load time.

#include "VLReduction.h"
#include "VLVolumeReduce.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const VLData &deepVolume()
{
    static const VLData volume = [] {
        VLData v;
        v.setWidth(256);
        v.setHeight(256);
        v.setDepth(2600);
        v.setCellspaceX(1.0);
        v.setCellspaceY(1.0);
        v.setCellspaceZ(0.6);
        v.setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
        const size_t count = size_t(256) * 256 * 2600;
        std::shared_ptr<VLBytes> bytes = VLBytes::allocate(count * 2);
        auto *samples = reinterpret_cast<int16_t *>(bytes->mutableData());
        for (size_t i = 0; i < count; ++i)
            samples[i] = int16_t((i * 2654435761u) >> 20);
        v.setData(bytes);
        return v;
    }();
    return volume;
}

void BM_ReduceDeepVolume(benchmark::State &state)
{
    const VLData &volume = deepVolume();
    const VLReduction reduction = VLReduction::toFit({volume.width(), volume.height(), volume.depth()}, 2048, 0);
    for (auto _ : state) {
        VLResult<std::shared_ptr<VLData>> reduced = VLVolumeReduce::reduce(volume, reduction, size_t(state.range(0)));
        benchmark::DoNotOptimize(reduced);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(volume.data()->size()));
}

} // namespace

BENCHMARK(BM_ReduceDeepVolume)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
