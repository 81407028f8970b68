/*
 * Provides two scope guards over the model's global logging: one gathers log lines for a test to
 * search, the other switches trace output. Their destructors reset the setting instead of
 * restoring an earlier one, so guards of the same kind should not be nested.
 */
#pragma once

#include "VLLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Collects the model's log lines while it lives.
class LogCapture {
public:
    LogCapture() { vlSetLogSink(&LogCapture::collect, this); }
    ~LogCapture() { vlSetLogSink(nullptr, nullptr); }
    // The sink holds this object's address, and a copy's destructor would remove the sink while
    // the original still lives.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool contains(const std::string &line) const
    {
        // Searches a copy taken under the lock; holding mutex_ here as well would deadlock, as
        // lines() locks it itself.
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    size_t count(const std::string &line) const
    {
        const auto all = lines();
        return static_cast<size_t>(std::count(all.begin(), all.end(), line));
    }
    size_t countContaining(const std::string &part) const
    {
        const auto all = lines();
        return static_cast<size_t>(
            std::count_if(all.begin(), all.end(), [&](const std::string &l) { return l.find(part) != std::string::npos; }));
    }

private:
    // Static so that it can serve as a plain callback, with the object passed as context.
    static void collect(const std::string &line, void *context)
    {
        auto *self = static_cast<LogCapture *>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.push_back(line);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Switches trace lines on while it lives, for tests that read the lines
// written once per file or per slice.
class TraceOn {
public:
    TraceOn() { vlSetTraceEnabled(true); }
    ~TraceOn() { vlSetTraceEnabled(false); }
    TraceOn(const TraceOn &) = delete;
    TraceOn &operator=(const TraceOn &) = delete;
};
