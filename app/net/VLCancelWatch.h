#pragma once

// Watches a cancel flag while an operation runs and cuts the operation's
// connections once the flag is set, so a read waiting on a silent archive
// ends within a fraction of a second instead of at its timeout. The flag is
// looked at ten times a second; the watch ends with the object.

#include "VLPacsClient.h"

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

class VLWatchedTransport;

class VLCancelWatch {
public:
    // Null transports are skipped; all outlive the watch.
    VLCancelWatch(const VLCancelFlag &cancel, std::initializer_list<VLWatchedTransport *> transports);
    ~VLCancelWatch();
    VLCancelWatch(const VLCancelWatch &) = delete;
    VLCancelWatch &operator=(const VLCancelWatch &) = delete;

private:
    void watch();

    const VLCancelFlag &cancel_;
    std::vector<VLWatchedTransport *> transports_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};
