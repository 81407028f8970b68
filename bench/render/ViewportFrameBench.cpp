// Frames of 2 × 2 side-by-side viewports of 512 × 512 slices at 1600 × 1000,
// scrolling linked: each frame the active viewport moves one slice, linking
// moves the others, and all four are drawn offscreen (800 × 500 each, their
// slices uploaded afresh) and waited for. Run under Xvfb or with EGL; the
// goal is at least 30 frames a second (under 33 ms a frame).

#include "VLOffscreenTarget.h"
#include "VLRenderer2D.h"
#include "VLSampleVolume.h"
#include "VLViewportLink.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<VLData> sampleVolume()
{
    static const std::shared_ptr<VLData> volume = [] {
        VLSampleVolume::setResourceDirectory(VLVIEW_SAMPLE_DIR);
        return VLData::initWithBundle();
    }();
    return volume;
}

// Four viewports of the sample volume (one frame of reference), in reading order.
std::vector<VLViewport> viewportsOf(const VLData &volume)
{
    VLViewport viewport;
    viewport.seriesUID = "sample";
    viewport.frameOfReferenceUID = "sample";
    viewport.modality = "CT";
    viewport.frame = VLVolumeFrame::forVolume(volume);
    return std::vector<VLViewport>(4, viewport);
}

void BM_LinkedFrame2x2(benchmark::State &state)
{
    const std::shared_ptr<VLData> volume = sampleVolume();
    if (!volume || !volume->data()) {
        state.SkipWithError("the sample volume is missing");
        return;
    }
    std::array<VLOffscreenTarget, 4> targets;
    std::vector<std::unique_ptr<VLRenderer2D>> renderers;
    for (VLOffscreenTarget &target : targets) {
        QString error;
        if (!target.create(QSize(800, 500), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        target.bind();
        renderers.push_back(std::make_unique<VLRenderer2D>(nullptr, volume));
        renderers.back()->drawableSizeWillChange(nullptr, QSizeF(target.size()));
        renderers.back()->drawFrame({}); // pipeline before timing
        target.finish();
    }
    std::vector<VLViewport> viewports = viewportsOf(*volume);
    VLViewportLink link;
    link.start(viewports);
    size_t slice = 0;
    for (auto _ : state) {
        slice = (slice + 1) % viewports[0].sliceCount();
        viewports[0].slice = slice;
        link.follow(viewports, 0);
        for (size_t i = 0; i < targets.size(); ++i) {
            targets[i].bind();
            renderers[i]->setSelectedZ(qint32(viewports[i].slice));
            renderers[i]->drawFrame({});
        }
        for (VLOffscreenTarget &target : targets)
            target.finish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    for (size_t i = 0; i < targets.size(); ++i) {
        targets[i].bind();
        renderers[i]->releaseGL();
    }
}
BENCHMARK(BM_LinkedFrame2x2)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
