// Frames per second of the multi-planar view at 1600 × 600 on the sample
// volume while the crosshair is dragged on the axial pane: each frame is one
// mouse move, then a forced repaint (the panes whose planes moved, and the
// overlays) until it is on screen, and a wait until the GPU is done. Run
// under Xvfb (Mesa's llvmpipe here).

#include "VLMprView.h"
#include "VLSampleVolume.h"

#include <QApplication>
#include <QElapsedTimer>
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

// One frame as the event loop makes it: a forced repaint request, handled
// with the window events around it until the frame has been presented,
// then a wait until the GPU is done. False when no frame came within a
// second.
bool finishFrame(VLMprView &view, const int &swapped)
{
    const int before = swapped;
    view.update();
    QElapsedTimer clock;
    clock.start();
    while (swapped == before) {
        if (clock.elapsed() > 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    view.makeCurrent();
    view.context()->functions()->glFinish();
    view.doneCurrent();
    return true;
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
        int swapped = 0;
        QObject::connect(made, &QOpenGLWidget::frameSwapped, [&swapped] { ++swapped; });
        // Pipeline and volume upload before timing.
        const bool shown = finishFrame(*made, swapped);
        QObject::disconnect(made, &QOpenGLWidget::frameSwapped, nullptr, nullptr);
        return shown ? made : nullptr;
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
    int swapped = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&swapped] { ++swapped; });
    view.setVolume(sampleVolume(), false, 2); // the crosshair back in the middle
    finishFrame(view, swapped);
    const QPointF centre = QPointF(view.paneRect(VLPlane::axial).topLeft()) +
                           QPointF(view.state().lines(VLPlane::axial).centre.x, view.state().lines(VLPlane::axial).centre.y);
    send(view, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    int frame = 0;
    for (auto _ : state) {
        // A small circle around the first centre: every frame moves the planes.
        const double angle = 0.2 * frame++;
        const QPointF at = centre + 40.0 * QPointF(std::cos(angle), std::sin(angle));
        send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        if (!finishFrame(view, swapped)) {
            state.SkipWithError("no frame was shown");
            break;
        }
    }
    send(view, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    QObject::disconnect(counting);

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
