// Frames per second of the multi-planar view at 1600 × 600 on the sample
// volume while the crosshair is dragged on the axial pane: each frame is one
// mouse move, then a forced repaint of the three panes and their overlays and
// a wait until the GPU is done. Run under Xvfb (Mesa's llvmpipe here).

#include "VLMprView.h"
#include "VLSampleVolume.h"

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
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

void send(VLMprView &view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void finishFrame(VLMprView &view)
{
    view.repaint();
    view.makeCurrent();
    view.context()->functions()->glFinish();
    view.doneCurrent();
}

// One window for every repetition: the volume is uploaded once, and a window
// shown again while the last one closes may not be exposed yet.
VLMprView *sharedView()
{
    static VLMprView *view = [] {
        auto *made = new VLMprView;
        made->resize(1600, 600);
        made->show();
        if (!QTest::qWaitForWindowExposed(made) || !made->setVolume(sampleVolume(), false, 2))
            return static_cast<VLMprView *>(nullptr);
        finishFrame(*made); // pipeline and volume upload before timing
        return made;
    }();
    return view;
}

void BM_MprViewCrosshairDrag(benchmark::State &state)
{
    VLMprView *shared = sharedView();
    if (!shared) {
        state.SkipWithError("no window or no volume");
        return;
    }
    VLMprView &view = *shared;
    view.setVolume(sampleVolume(), false, 2); // the crosshair back in the middle
    int swapped = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&swapped] { ++swapped; });
    const QPointF centre = QPointF(view.paneRect(VLPlane::axial).topLeft()) +
                           QPointF(view.state().lines(VLPlane::axial).centre.x, view.state().lines(VLPlane::axial).centre.y);
    send(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    int frame = 0;
    for (auto _ : state) {
        // A small circle around the first centre: every frame moves the planes.
        const double angle = 0.2 * frame++;
        const QPointF at = centre + 40.0 * QPointF(std::cos(angle), std::sin(angle));
        send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        finishFrame(view);
    }
    send(view, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    QObject::disconnect(counting);
    if (swapped < int(state.iterations()))
        state.SkipWithError("frames were not shown");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MprViewCrosshairDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
