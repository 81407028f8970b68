// Frame times of the renderers on Mesa's software rasteriser (run under
// Xvfb). Each iteration draws one frame and waits until the GPU is done, so
// the time includes the slice upload (2D), the whole ray cast (3D) and every
// pane's sampling (MPR, whose volume is uploaded once before timing).

#include "VLOffscreenTarget.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLRendererMPR.h"
#include "VLSampleVolume.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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

// A pane of the sample volume through its centre, sized to fit the viewport
// with the volume's proportions: `right` and `up` are the texture axes (0 x,
// 1 y, 2 z) across and up the pane, upSign −1 for y (first row at the top).
// The slab runs along the remaining axis: `samples` samples `spacing` apart.
VLPaneDraw centredPane(const VLData &volume, int right, int up, float upSign, int w, int h, int samples,
                       float spacingMillimetres, VLSlabMode mode = VLSlabMode::maximum)
{
    const glm::vec3 voxels(float(volume.width()), float(volume.height()), float(volume.depth()));
    const glm::vec3 spacing(volume.cellspaceX(), volume.cellspaceY(), volume.cellspaceZ());
    const glm::vec3 extent = voxels * spacing; // millimetres
    const float millimetresPerPixel = std::max(extent[right] / float(w), extent[up] / float(h));
    const int normal = 3 - right - up;
    VLPaneDraw pane;
    pane.textureFromPane = glm::mat4(0.0f);
    pane.textureFromPane[0][right] = 0.5f * float(w) * millimetresPerPixel / extent[right];
    pane.textureFromPane[1][up] = upSign * 0.5f * float(h) * millimetresPerPixel / extent[up];
    pane.textureFromPane[3] = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    pane.slabStep[normal] = spacingMillimetres / extent[normal];
    pane.slabSamples = samples;
    pane.slabMode = mode;
    return pane;
}

struct PaneCase {
    int width, height;
    std::vector<VLPaneDraw> panes; // side by side, each width / count wide
};

PaneCase paneCase(int kind)
{
    const VLData &volume = *sampleVolume();
    switch (kind) {
    case 0: // the thin axial plane
        return {1024, 1024, {centredPane(volume, 0, 1, -1.0f, 1024, 1024, 1, 0.0f)}};
    case 1: // a 20 mm maximum-intensity slab: 20 samples 1 mm apart along z
        return {1024, 1024, {centredPane(volume, 0, 1, -1.0f, 1024, 1024, 20, 1.0f)}};
    case 2: // the coronal 20 mm slab: 32 samples 0.625 mm apart along y
        return {1024, 1024, {centredPane(volume, 0, 2, 1.0f, 1024, 1024, 32, 0.625f)}};
    case 3: // the thin coronal and sagittal planes, which cut across the slices
        return {1024, 1024, {centredPane(volume, 0, 2, 1.0f, 1024, 1024, 1, 0.0f)}};
    case 4:
        return {1024, 1024, {centredPane(volume, 1, 2, 1.0f, 1024, 1024, 1, 0.0f)}};
    default: // the three thin panes of the MPR layout
        return {1600, 600,
                {centredPane(volume, 0, 1, -1.0f, 533, 600, 1, 0.0f), centredPane(volume, 0, 2, 1.0f, 533, 600, 1, 0.0f),
                 centredPane(volume, 1, 2, 1.0f, 533, 600, 1, 0.0f)}};
    }
}

void drawPanes(VLRendererMPR &renderer, const PaneCase &c)
{
    const int paneWidth = c.width / int(c.panes.size());
    for (size_t i = 0; i < c.panes.size(); ++i)
        renderer.drawPane(c.panes[i], int(i) * paneWidth, 0, paneWidth, c.height, {});
}

// Frames of the MPR panes on the sample volume, level 738 and width 1384.
void BM_FrameMPR(benchmark::State &state, int kind)
{
    const PaneCase c = paneCase(kind);
    VLOffscreenTarget target;
    if (!makeTarget(state, target, QSize(c.width, c.height)))
        return;
    VLRendererMPR renderer;
    renderer.setVolume(sampleVolume());
    drawPanes(renderer, c); // pipeline and volume upload before timing
    target.finish();
    if (!renderer.problem().empty()) {
        state.SkipWithError(renderer.problem().c_str());
        return;
    }
    for (auto _ : state) {
        drawPanes(renderer, c);
        target.finish();
    }
    target.bind();
    renderer.releaseGL();
}
// CPU time is the whole process's: the software rasteriser draws on worker threads.
BENCHMARK_CAPTURE(BM_FrameMPR, axialThin1024, 0)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FrameMPR, axialMip20mm1024, 1)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FrameMPR, coronalMip20mm1024, 2)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FrameMPR, coronalThin1024, 3)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FrameMPR, sagittalThin1024, 4)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FrameMPR, threePanes1600x600, 5)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
