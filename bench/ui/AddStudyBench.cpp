// Adding a second study to the series browser while the first is shown: the
// frame times of the shown view while the second is scanned and its
// thumbnails made, against the same view idle. Each frame is one slice step,
// waited for on screen. The goal: frames during the add at most twice as long
// as idle ones (median and 95th percentile). Run under Xvfb with two series
// folders (bench_series_loading --make-series DIR writes a 463-slice one):
//   xvfb-run -a build/bench/ui/bench_add_study FIRST SECOND
// It uses settings of its own, so a reader's settings stay as they are.

#include "VLMTKView.h"
#include "VLSeriesBrowser.h"
#include "VLStudyList.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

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

// Steps the slider one slice and returns the milliseconds until that frame
// was swapped to the screen; negative when it never came.
double stepAndWait(ViewController2D &vc)
{
    QSlider *slider = vc.selectedZslider();
    QEventLoop loop;
    double ms = -1;
    QElapsedTimer clock;
    const auto swapped = QObject::connect(vc.view(), &QOpenGLWidget::frameSwapped, [&] {
        ms = double(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    clock.start();
    const int next = slider->value() >= slider->maximum() ? slider->minimum() : slider->value() + 1;
    slider->setValue(next);
    loop.exec();
    QObject::disconnect(swapped);
    return ms;
}

struct Figures {
    double median = 0;
    double p95 = 0;
    double max = 0;
    size_t frames = 0;
};

Figures figuresOf(std::vector<double> ms)
{
    Figures figures;
    if (ms.empty())
        return figures;
    std::sort(ms.begin(), ms.end());
    figures.frames = ms.size();
    figures.median = ms[ms.size() / 2];
    figures.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    figures.max = ms.back();
    return figures;
}

void print(const char *name, const Figures &figures)
{
    std::printf("%-8s frames %4zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", name, figures.frames,
                figures.median, figures.p95, figures.max);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("vlview-bench");
    QApplication::setApplicationName("vlview-bench-add-study");
    if (argc < 3) {
        std::fputs("usage: bench_add_study FIRST SECOND (under Xvfb)\n", stderr);
        return 2;
    }
    QSettings().clear();
    const QString first = QString::fromLocal8Bit(argv[1]);
    const QString second = QString::fromLocal8Bit(argv[2]);
    WindowController2D window;
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fputs("the window was not shown\n", stderr);
        return 1;
    }
    ViewController2D &vc = *window.viewController();
    QTreeWidget *tree = window.seriesBrowser()->tree();
    vc.openPath(first);
    if (!waitFor([&] { return vc.document()->opened().stack && tree->topLevelItemCount() == 1; }, 120000)) {
        std::fputs("the first study never came on view\n", stderr);
        return 1;
    }
    // Its thumbnails and first frames out of the way.
    QTest::qWait(1000);
    const int rounds = 10;
    std::vector<double> idle;
    for (int i = 0; i < 120; ++i)
        idle.push_back(stepAndWait(vc));

    // An add takes a fraction of a second: it is done several times, the
    // added study closed again between rounds, for enough frames to compare.
    int thumbnails = 0;
    QObject::connect(window.seriesBrowser(), &VLSeriesBrowser::thumbnailShown, [&] { ++thumbnails; });
    std::vector<double> adding;
    std::vector<double> addSeconds;
    for (int round = 0; round < rounds; ++round) {
        thumbnails = 0;
        QElapsedTimer clock;
        clock.start();
        vc.addPaths({second});
        // Until the second study is listed with its thumbnail.
        while ((tree->topLevelItemCount() < 2 || thumbnails == 0) && clock.elapsed() < 120000)
            adding.push_back(stepAndWait(vc));
        addSeconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (tree->topLevelItemCount() < 2) {
            std::fputs("the second study was never listed\n", stderr);
            return 1;
        }
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (VLSeriesBrowser::pathOf(tree->topLevelItem(i)) == second)
                tree->setCurrentItem(tree->topLevelItem(i));
        vc.closeStudy();
        if (!waitFor([&] { return tree->topLevelItemCount() == 1; }, 10000)) {
            std::fputs("the second study was never closed\n", stderr);
            return 1;
        }
    }
    const Figures still = figuresOf(idle);
    const Figures during = figuresOf(adding);
    print("idle", still);
    print("adding", during);
    std::sort(addSeconds.begin(), addSeconds.end());
    std::printf("%d adds, each listed with its thumbnail in %.2f s (median); median ratio %.2f, p95 ratio %.2f "
                "(goal at most 2)\n",
                rounds, addSeconds[addSeconds.size() / 2], during.median / still.median, during.p95 / still.p95);
    return 0;
}
