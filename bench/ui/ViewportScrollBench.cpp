// Frames per second of 2 × 2 viewports at 1600 × 1000, each showing a
// 512 × 512 stack (the sample volume) of one frame of reference, while the
// first is scrolled with linking on: each frame is one wheel step on the
// active viewport, the other three following it, and a wait until every
// viewport has shown its new slice and the GPU is done. Run under Xvfb.

#include "VLMTKView.h"
#include "VLReadingDocument.h"
#include "VLSampleVolume.h"
#include "VLViewportGrid.h"
#include "VLViewportPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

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

VLOpenedVolume sampleOpened()
{
    VLOpenedVolume opened;
    opened.volume = sampleVolume();
    opened.window = {738, 1384, 2};
    opened.modality = "CT";
    return opened;
}

VLViewport sampleViewport(const VLOpenedVolume &opened, int index)
{
    VLViewport viewport;
    viewport.seriesUID = "1.2.3." + std::to_string(index);
    viewport.frameOfReferenceUID = "1.2.3";
    viewport.patientID = "P";
    viewport.modality = opened.modality;
    viewport.frame = VLVolumeFrame::forVolume(*opened.volume);
    viewport.wl = opened.window.wl;
    viewport.ww = opened.window.ww;
    return viewport;
}

// Every pane has presented a frame since the counts were taken, and the GPU
// is done; false when that took more than a second.
bool finishFrames(VLViewportGrid &grid, const std::vector<int> &swapped, std::vector<int> before)
{
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < swapped.size(); ++i) {
        while (swapped[i] == before[i]) {
            if (clock.elapsed() > 1000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    VLMTKView *view = grid.pane(0)->view();
    view->makeCurrent();
    view->context()->functions()->glFinish();
    view->doneCurrent();
    return true;
}

struct Shared {
    std::unique_ptr<VLReadingDocument> document;
    std::unique_ptr<VLViewportGrid> grid;
};

Shared &shared()
{
    static Shared made = [] {
        Shared result;
        result.document = std::make_unique<VLReadingDocument>(sampleOpened());
        result.grid = std::make_unique<VLViewportGrid>(*result.document);
        result.grid->resize(1600, 1000);
        result.grid->setViewportLayout(VLViewportLayout(VLViewportLayout::Kind::twoByTwo));
        result.grid->show();
        if (!QTest::qWaitForWindowExposed(result.grid.get()))
            result.grid.reset();
        else
            for (int i = 0; i < 4; ++i)
                result.grid->pane(size_t(i))->show(sampleOpened(), sampleViewport(sampleOpened(), i));
        return result;
    }();
    return made;
}

void BM_ViewportsLinkedScroll(benchmark::State &state)
{
    VLViewportGrid *grid = shared().grid.get();
    if (!grid) {
        state.SkipWithError("no window");
        return;
    }
    std::vector<int> swapped(4, 0);
    std::vector<QMetaObject::Connection> counting;
    for (size_t i = 0; i < 4; ++i)
        counting.push_back(QObject::connect(grid->pane(i)->view(), &QOpenGLWidget::frameSwapped,
                                            [&swapped, i] { ++swapped[i]; }));
    grid->setActive(0);
    QTest::qWait(200);
    int steps = 1;
    for (auto _ : state) {
        const std::vector<int> before = swapped;
        // Up and down through the stack, one slice a frame.
        const size_t slice = grid->pane(0)->viewport().slice;
        if (slice + 1 >= grid->pane(0)->viewport().sliceCount() || (slice == 0 && steps < 0))
            steps = -steps;
        emit grid->pane(0)->view()->wheelStepped(steps);
        if (!finishFrames(*grid, swapped, before)) {
            state.SkipWithError("a viewport showed no frame");
            break;
        }
    }
    for (const QMetaObject::Connection &connection : counting)
        QObject::disconnect(connection);
    if (grid->pane(3)->viewport().slice != grid->pane(0)->viewport().slice)
        state.SkipWithError("the viewports were not linked");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewportsLinkedScroll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    shared().grid.reset();
    benchmark::Shutdown();
    return 0;
}
