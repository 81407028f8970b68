/*
 * Formats a message into a string, then hands it to the installed sink or to standard error under
 * one mutex. Formatting happens outside the lock, so a long message does not hold up other
 * threads.
 */
#include "VLLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> traceEnabled{false};
std::mutex logMutex;
VLLogSink logSink = nullptr;
void *logSinkContext = nullptr;

std::string formatLine(const char *format, va_list args)
{
    char small[512];
    va_list copy;
    // The first pass uses up the list it is given; args must stay fresh for the second.
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string(format);
    // The length leaves out the terminating zero: 511 characters fit, 512 need the larger buffer.
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return std::string(large.data(), static_cast<size_t>(length));
}

void writeLine(std::string line)
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (logSink) {
        // The mutex is not recursive, so a sink that calls vlLog would deadlock.
        logSink(line, logSinkContext);
        return;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void vlLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = formatLine(format, args);
    va_end(args);
    writeLine(std::move(line));
}

void vlTrace(const char *format, ...)
{
    if (!vlTraceEnabled())
        return;
    va_list args;
    va_start(args, format);
    std::string line = formatLine(format, args);
    va_end(args);
    writeLine(std::move(line));
}

// Relaxed order is enough because the flag guards no other data.
void vlSetTraceEnabled(bool enabled) { traceEnabled.store(enabled, std::memory_order_relaxed); }

bool vlTraceEnabled() { return traceEnabled.load(std::memory_order_relaxed); }

void vlSetLogSink(VLLogSink sink, void *context)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logSink = sink;
    logSinkContext = context;
}
