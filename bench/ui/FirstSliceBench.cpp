// From choosing a series folder in the main window to its first slice on
// screen: openPath, the scan, the decode on a worker, the hand-over to the
// GUI thread and the first frame drawn with the new volume. Warm: the folder
// has been opened once before the timed runs, so its files are in the page
// cache. Run under Xvfb with the folder to open:
//   xvfb-run -a build/bench/ui/bench_first_slice --folder=/dev/shm/vlbench-ct-463

#include "VLMTKView.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

QString folder;

// Opens the folder and returns the seconds until the first frame with the new
// volume has been swapped to the screen (negative when it never came).
double openUntilFirstFrame(ViewController2D &vc)
{
    QEventLoop loop;
    bool opened = false;
    double seconds = -1;
    QElapsedTimer clock;
    const auto changed = QObject::connect(&vc, &ViewController2D::volumeChanged, [&] { opened = true; });
    const auto swapped = QObject::connect(vc.view(), &QOpenGLWidget::frameSwapped, [&] {
        if (!opened)
            return;
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    vc.openPath(folder);
    loop.exec();
    QObject::disconnect(changed);
    QObject::disconnect(swapped);
    return seconds;
}

void BM_FirstSliceOnScreen(benchmark::State &state)
{
    WindowController2D window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    ViewController2D &vc = *window.viewController();
    if (openUntilFirstFrame(vc) < 0) { // warms the page cache and the GL objects
        state.SkipWithError("the folder never reached the screen");
        return;
    }
    for (auto _ : state) {
        const double seconds = openUntilFirstFrame(vc);
        if (seconds < 0) {
            state.SkipWithError("the folder never reached the screen");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_FirstSliceOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7)->Repetitions(1);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--folder=", 9) == 0)
            folder = QString::fromLocal8Bit(argv[i] + 9);
    if (folder.isEmpty()) {
        std::fputs("usage: bench_first_slice --folder=PATH (under Xvfb)\n", stderr);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
