#include "VLCine.h"

#include <algorithm>

VLCine::VLCine(QObject *parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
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

void VLCine::setRate(int slicesPerSecond)
{
    rate_ = std::clamp(slicesPerSecond, minimumRate, maximumRate);
    timer_.setInterval(1000 / rate_);
}
