/*
 * Runs a thread that polls the flag and sleeps between looks on a condition variable, which the
 * destructor signals so that it need not wait out the interval.
 */
#include "VLCancelWatch.h"

#include "VLWatchedTransport.h"

#include <chrono>

VLCancelWatch::VLCancelWatch(const VLCancelFlag &cancel, std::initializer_list<VLWatchedTransport *> transports)
    : cancel_(cancel)
{
    for (VLWatchedTransport *transport : transports)
        if (transport)
            transports_.push_back(transport);
    // Started last, once the list the thread reads is complete.
    thread_ = std::thread([this] { watch(); });
}

VLCancelWatch::~VLCancelWatch()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    finished_.notify_one();
    thread_.join();
}

// Whoever sets the flag tells no one, so it is looked at now and then.
void VLCancelWatch::watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
        if (cancel_) {
            // Cutting happens under the mutex, and once.
            for (VLWatchedTransport *transport : transports_)
                transport->cut();
            return;
        }
        finished_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
    }
}
