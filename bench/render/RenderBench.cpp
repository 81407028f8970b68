// Frame times of the two renderers on Mesa's software rasteriser (run under
// Xvfb). Each iteration draws one frame and waits until the GPU is done, so
// the time includes the slice upload (2D) and the whole ray cast (3D).

#include "VLOffscreenTarget.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLSampleVolume.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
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

std::shared_ptr<VLData> squareSlices(uint64_t side, uint64_t depth)
{
    std::shared_ptr<VLBytes> bytes = VLBytes::allocate(side * side * depth * 2);
    auto *samples = reinterpret_cast<int16_t *>(bytes->mutableData());
    for (uint64_t i = 0; i < side * side * depth; ++i)
        samples[i] = int16_t(i % 2048);
    auto volume = std::make_shared<VLData>();
    volume->setWidth(side);
    volume->setHeight(side);
    volume->setDepth(depth);
    volume->setCellspaceX(1.0f);
    volume->setCellspaceY(1.0f);
    volume->setCellspaceZ(1.0f);
    volume->setData(bytes);
    return volume;
}

bool makeTarget(benchmark::State &state, VLOffscreenTarget &target, QSize size)
{
    QString error;
    if (target.create(size, &error))
        return true;
    state.SkipWithError(error.toStdString().c_str());
    return false;
}

template <typename Renderer>
void drawFrames(benchmark::State &state, VLOffscreenTarget &target, Renderer &renderer)
{
    renderer.drawableSizeWillChange(nullptr, QSizeF(target.size()));
    renderer.drawFrame({}); // pipeline and (3D) volume upload before timing
    target.finish();
    for (auto _ : state) {
        renderer.drawFrame({});
        target.finish();
    }
    target.bind();
    renderer.releaseGL();
}

// The 2D viewer's frame at 1024 × 1024: a sample slice (512 × 512) or a
// 1024 × 1024 slice, uploaded afresh every frame.
void BM_Frame2D(benchmark::State &state, int slice)
{
    VLOffscreenTarget target;
    if (!makeTarget(state, target, QSize(1024, 1024)))
        return;
    VLRenderer2D renderer(nullptr, slice == 0 ? sampleVolume() : squareSlices(1024, 4));
    renderer.setSelectedZ(slice == 0 ? 231 : 2);
    drawFrames(state, target, renderer);
}
BENCHMARK_CAPTURE(BM_Frame2D, sampleSlice, 0)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Frame2D, slice1024, 1)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(15)->ReportAggregatesOnly(true);

// The 3D viewer's frame for the sample volume at 800 × 600, in the state that
// opening the 3D viewer gives (level −10, width 1300), or with a bone window.
void BM_Frame3D(benchmark::State &state, bool boneWindow)
{
    VLOffscreenTarget target;
    if (!makeTarget(state, target, QSize(800, 600)))
        return;
    const std::shared_ptr<VLData> volume = sampleVolume();
    VLRenderer3D renderer(nullptr, volume);
    renderer.updateVolumeDataWithVLData(*volume);
    if (boneWindow) {
        renderer.setWl(1600);
        renderer.setWw(1200);
    }
    drawFrames(state, target, renderer);
}
BENCHMARK_CAPTURE(BM_Frame3D, opened, false)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Frame3D, bone, true)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
