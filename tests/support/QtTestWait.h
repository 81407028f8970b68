#pragma once

// Waits for something a window or a worker does in its own time, running the
// event loop meanwhile. The limit only keeps a broken test from waiting for
// ever; nothing here measures speed.

#include <QElapsedTimer>
#include <QTest>

#include <functional>

inline bool waitFor(const std::function<bool()> &condition, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}
