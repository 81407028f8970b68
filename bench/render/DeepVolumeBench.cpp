// A volume deeper than the software renderer's 3D textures (256 × 256 × 2600
// against llvmpipe's 2048 a side), drawn offscreen at 800 × 600: the first
// multi-planar pane (the reduced copy made and uploaded), a pane as the
// crosshair moves, and a 3D frame. Run under Xvfb or with EGL; it shows the
// volume renders at all, and how long the reduction adds to the first frame.

#include "VLOffscreenTarget.h"
#include "VLRenderer3D.h"
#include "VLRendererMPR.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A cylinder whose radius swells along z, over a ramp that repeats every 256 slices.
std::shared_ptr<const VLData> deepVolume()
{
    static const std::shared_ptr<const VLData> volume = [] {
        auto v = std::make_shared<VLData>();
        v->setWidth(256);
        v->setHeight(256);
        v->setDepth(2600);
        v->setCellspaceX(1.0);
        v->setCellspaceY(1.0);
        v->setCellspaceZ(0.6);
        v->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
        std::shared_ptr<VLBytes> bytes = VLBytes::allocate(size_t(256) * 256 * 2600 * 2);
        auto *samples = reinterpret_cast<int16_t *>(bytes->mutableData());
        for (size_t z = 0; z < 2600; ++z) {
            const double radius = 80.0 + 30.0 * std::sin(double(z) / 200.0);
            for (size_t y = 0; y < 256; ++y)
                for (size_t x = 0; x < 256; ++x)
                    *samples++ = int16_t((std::hypot(double(x) - 128.0, double(y) - 128.0) < radius ? 1000 : 0) +
                                         int(z % 256));
        }
        v->setData(bytes);
        return v;
    }();
    return volume;
}

// The coronal plane through y = 0.5, x across and z up.
VLPaneDraw coronalPane(float y)
{
    VLPaneDraw pane;
    pane.textureFromPane = glm::mat4(0.0f);
    pane.textureFromPane[0] = glm::vec4(0.5f, 0.0f, 0.0f, 0.0f);
    pane.textureFromPane[1] = glm::vec4(0.0f, 0.0f, 0.5f, 0.0f);
    pane.textureFromPane[3] = glm::vec4(0.5f, y, 0.5f, 1.0f);
    return pane;
}

bool makeTarget(VLOffscreenTarget &target, benchmark::State &state)
{
    QString error;
    if (target.create(QSize(800, 600), &error))
        return true;
    state.SkipWithError(error.toStdString().c_str());
    return false;
}

void BM_DeepMprFirstPane(benchmark::State &state)
{
    VLOffscreenTarget target;
    if (!makeTarget(target, state))
        return;
    target.bind();
    VLRendererMPR renderer;
    for (auto _ : state) {
        renderer.setVolume(deepVolume());
        if (!renderer.drawPane(coronalPane(0.5f), 0, 0, 800, 600, {})) {
            state.SkipWithError(renderer.problem().c_str());
            break;
        }
        target.finish();
    }
    state.SetLabel(renderer.notice());
    renderer.releaseGL();
}

void BM_DeepMprPaneMoving(benchmark::State &state)
{
    VLOffscreenTarget target;
    if (!makeTarget(target, state))
        return;
    target.bind();
    VLRendererMPR renderer;
    renderer.setVolume(deepVolume());
    renderer.drawPane(coronalPane(0.5f), 0, 0, 800, 600, {}); // the reduced upload before timing
    target.finish();
    float y = 0.0f;
    for (auto _ : state) {
        y = std::fmod(y + 0.01f, 1.0f);
        if (!renderer.drawPane(coronalPane(y), 0, 0, 800, 600, {})) {
            state.SkipWithError(renderer.problem().c_str());
            break;
        }
        target.finish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    renderer.releaseGL();
}

void BM_Deep3DFrame(benchmark::State &state)
{
    VLOffscreenTarget target;
    if (!makeTarget(target, state))
        return;
    target.bind();
    VLRenderer3D renderer(nullptr, deepVolume());
    renderer.drawableSizeWillChange(nullptr, QSizeF(800, 600));
    renderer.drawFrame({}); // the reduced upload before timing
    target.finish();
    for (auto _ : state) {
        renderer.drawFrame({.rdeltaX = 2, .rdragX = 2});
        target.finish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    renderer.releaseGL();
}

BENCHMARK(BM_DeepMprFirstPane)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeepMprPaneMoving)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deep3DFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
