// What fusion costs per frame, on a CT-like stack of 512 × 512 × 300 with a
// PET-like stack of 200 × 200 × 300 over the same place (both made here):
//  - BM_SingleFrame1024/0 and /1: one 1024 × 1024 frame of the single view
//    offscreen without and with the fused stack; the difference is what
//    fusion adds (the goal: at most 2 ms);
//  - BM_FusedMprCrosshairDrag/0 and /1: the multi-planar view at 1600 × 600
//    without and with the PET fused into every pane while the crosshair is
//    dragged on the axial pane, timed as bench_mpr_view times it (the goal:
//    30 frames a second with it).
// Run under Xvfb (Mesa's llvmpipe here).

#include "VLMprView.h"
#include "VLOffscreenTarget.h"
#include "VLRenderer2D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

std::shared_ptr<VLData> makeStack(uint64_t side, uint64_t depth, double pixel,
                                  int16_t (*value)(double x, double y, double z))
{
    const std::shared_ptr<VLBytes> bytes = VLBytes::allocate(side * side * depth * 2);
    auto *out = reinterpret_cast<int16_t *>(bytes->mutableData());
    const double half = double(side) * pixel * 0.5;
    for (uint64_t z = 0; z < depth; ++z)
        for (uint64_t y = 0; y < side; ++y)
            for (uint64_t x = 0; x < side; ++x)
                *out++ = value(double(x) * pixel - half, double(y) * pixel - half, double(z));
    auto volume = std::make_shared<VLData>();
    volume->setWidth(side);
    volume->setHeight(side);
    volume->setDepth(depth);
    volume->setCellspaceX(pixel);
    volume->setCellspaceY(pixel);
    volume->setCellspaceZ(1.0);
    volume->setOrigin({-half, -half, 0.0});
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    volume->setData(bytes);
    return volume;
}

// A body of water with a bone ring, in CT numbers + 1024.
int16_t ctValue(double x, double y, double)
{
    const double r = std::sqrt(x * x + y * y);
    return int16_t(r < 150 ? (r > 120 ? 2024 : 1064) : 24);
}

// Uptake in two spheres and a faint background inside the body.
int16_t petValue(double x, double y, double z)
{
    const double a = std::hypot(x - 40, y + 30, z - 150), b = std::hypot(x + 60, y - 20, z - 100);
    return int16_t(a < 25 ? 8000 : (b < 15 ? 5000 : (std::hypot(x, y) < 150 ? 300 : 0)));
}

const std::shared_ptr<VLData> &ct()
{
    static const std::shared_ptr<VLData> volume = makeStack(512, 300, 0.8, ctValue);
    return volume;
}

const std::shared_ptr<VLData> &pet()
{
    static const std::shared_ptr<VLData> volume = makeStack(200, 300, 2.048, petValue);
    return volume;
}

VLViewOverlays fusion()
{
    VLFusion fused;
    fused.volume = pet();
    fused.lut = VLFusionLut::Hot;
    fused.level = 2500;
    fused.width = 5000;
    fused.opacity = 0.5f;
    VLViewOverlays overlays;
    overlays.fusion = fused;
    return overlays;
}

void BM_SingleFrame1024(benchmark::State &state)
{
    VLOffscreenTarget target;
    QString error;
    if (!target.create(QSize(1024, 1024), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    VLRenderer2D renderer(nullptr, ct());
    renderer.show(ct(), VLWindowValues{1064, 400, 2});
    renderer.setSelectedZ(150);
    if (state.range(0))
        renderer.setOverlays(fusion());
    renderer.drawableSizeWillChange(nullptr, QSizeF(1024, 1024));
    target.bind();
    renderer.drawFrame({}); // pipelines and the fused stack's upload before timing
    target.finish();
    int32_t z = 150;
    for (auto _ : state) {
        // Another slice each frame, as when scrolling: the slice's upload counts, the fused stack's does not.
        renderer.setSelectedZ(z = z == 150 ? 151 : 150);
        renderer.drawFrame({});
        target.finish();
    }
    target.bind();
    renderer.releaseGL();
}
BENCHMARK(BM_SingleFrame1024)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);

void send(VLMprView &view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

// As bench_mpr_view: a forced repaint handled until presented, then glFinish.
bool finishFrame(VLMprView &view, const int &swapped)
{
    const int before = swapped;
    view.update();
    QElapsedTimer clock;
    clock.start();
    while (swapped == before) {
        if (clock.elapsed() > 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    view.makeCurrent();
    view.context()->functions()->glFinish();
    view.doneCurrent();
    return true;
}

void BM_FusedMprCrosshairDrag(benchmark::State &state)
{
    VLMprView view;
    view.resize(1600, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) || !view.setVolume(ct(), false, 2)) {
        state.SkipWithError("no window or no volume");
        return;
    }
    if (state.range(0))
        view.setOverlays(fusion());
    int swapped = 0;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&swapped] { ++swapped; });
    if (!finishFrame(view, swapped)) { // both uploads before timing
        state.SkipWithError("no frame was shown");
        return;
    }
    const QPointF centre = QPointF(view.paneRect(VLPlane::axial).topLeft()) +
                           QPointF(view.state().lines(VLPlane::axial).centre.x, view.state().lines(VLPlane::axial).centre.y);
    send(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    int frame = 0;
    for (auto _ : state) {
        const double angle = 0.2 * frame++;
        send(view, QEvent::MouseMove, centre + 40.0 * QPointF(std::cos(angle), std::sin(angle)), Qt::NoButton,
             Qt::LeftButton);
        if (!finishFrame(view, swapped)) {
            state.SkipWithError("no frame was shown");
            break;
        }
    }
    send(view, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FusedMprCrosshairDrag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
