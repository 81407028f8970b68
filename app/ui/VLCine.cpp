/*
 * Drives step() from a repeating timer whose interval follows either a rate or a frame time.
 * Starting and stopping emit runningChanged only on a real change, and the first step comes one
 * interval after the start.
 */
#include "VLCine.h"

#include <algorithm>
#include <cmath>

VLCine::VLCine(QObject *parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    // Whole milliseconds: the default 15 per second gives 66.
    timer_.setInterval(1000 / rate_);
    connect(&timer_, &QTimer::timeout, this, &VLCine::step);
}

void VLCine::start()
{
    if (isRunning())
        return;
    timer_.start();
    emit runningChanged(true);
}

void VLCine::stop()
{
    if (!isRunning())
        return;
    timer_.stop();
    emit runningChanged(false);
}

void VLCine::toggle()
{
    if (isRunning())
        stop();
    else
        start();
}

void VLCine::setFrameTime(double milliseconds)
{
    // Limits the interval to about 16.7 to 1000 ms. A frame time of 70 ms keeps a 70 ms interval
    // and reports a rate of 14, whereas setRate(14) would give 71 ms.
    const double interval = std::clamp(milliseconds, 1000.0 / maximumRate, 1000.0 / minimumRate);
    rate_ = std::clamp(static_cast<int>(std::lround(1000.0 / interval)), minimumRate, maximumRate);
    timer_.setInterval(static_cast<int>(std::lround(interval)));
}

void VLCine::setRate(int slicesPerSecond)
{
    rate_ = std::clamp(slicesPerSecond, minimumRate, maximumRate);
    timer_.setInterval(1000 / rate_);
}
