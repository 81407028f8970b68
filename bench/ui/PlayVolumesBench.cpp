// Plays the phases of a multi-volume stack in the main window's 2D view for a
// while and reports how many volumes a second came on screen and the
// process's peak resident memory (VmHWM), against the memory budget set in
// Volumes/memoryBudgetMiB. Run under Xvfb:
//   xvfb-run -a build/bench/ui/bench_play_volumes FOLDER [BUDGET_MIB] [SECONDS] [RATE]
// It uses settings of its own, so a reader's settings stay as they are.

#include "VLCine.h"
#include "VLMTKView.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

// A line of /proc/self/status in kB, e.g. "VmHWM"; -1 when absent.
long statusKiB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("vlview-bench");
    QApplication::setApplicationName("vlview-bench-play");
    if (argc < 2) {
        std::fputs("usage: bench_play_volumes FOLDER [BUDGET_MIB] [SECONDS] [RATE]\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int budget = argc > 2 ? std::atoi(argv[2]) : 1024;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
    const int rate = argc > 4 ? std::atoi(argv[4]) : 20;
    QSettings().setValue("Volumes/memoryBudgetMiB", budget);

    WindowController2D window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    ViewController2D &vc = *window.viewController();
    QElapsedTimer opening;
    opening.start();
    vc.openPath(folder);
    if (!waitFor([&] { return vc.volumeSlider()->isVisible(); }, 600000)) {
        std::fputs("the folder did not open as a stack of several volumes\n", stderr);
        return 1;
    }
    const double openSeconds = double(opening.nsecsElapsed()) / 1e9;
    const long afterOpen = statusKiB("VmHWM");
    vc.selectedZslider()->setValue(vc.selectedZslider()->maximum() / 2);

    long volumesShown = 0, framesSwapped = 0;
    QString lastLabel = vc.volumeLabel()->text();
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (vc.volumeLabel()->text() != lastLabel) {
            lastLabel = vc.volumeLabel()->text();
            ++volumesShown;
        }
    });
    QObject::connect(vc.view(), &QOpenGLWidget::frameSwapped, [&] { ++framesSwapped; });
    watch.start();
    vc.cine()->setRate(rate);
    vc.cine()->start();
    QElapsedTimer playing;
    playing.start();
    QTest::qWait(seconds * 1000);
    vc.cine()->stop();
    const double played = double(playing.nsecsElapsed()) / 1e9;
    watch.stop();
    // The phase on the slider is read whole once the film stops.
    waitFor([&] { return vc.document()->opened().volumeIndex == size_t(vc.volumeSlider()->value()); }, 60000);
    std::printf("{\"budgetMiB\":%d,\"openSeconds\":%.3f,\"rate\":%d,\"playedSeconds\":%.2f,\"volumesPerSecond\":%.2f,"
                "\"framesPerSecond\":%.2f,\"vmHWMMiB\":%.1f,\"vmHWMAfterOpenMiB\":%.1f,\"vmRSSMiB\":%.1f,"
                "\"volumesKept\":%zu}\n",
                budget, openSeconds, rate, played, double(volumesShown) / played, double(framesSwapped) / played,
                double(statusKiB("VmHWM")) / 1024, double(afterOpen) / 1024, double(statusKiB("VmRSS")) / 1024,
                vc.volumeCache().indices().size());
    return 0;
}
