/*
 * Formats each message into a complete line, then hands it to the thread's current batch or writes
 * it at once. Batches are per thread and need no lock; the shared output and the sink are guarded
 * by logMutex in writeLines. The level switches are atomics tested before formatting, so a
 * disabled level costs little.
 */
#include "VLLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> diagnosticsEnabled{true};
std::atomic<bool> traceEnabled{false};
// The innermost batch alive on this thread, or null when lines are written directly.
thread_local VLLogBatch *currentBatch = nullptr;
constexpr size_t batchLimit = 64 * 1024;
std::mutex logMutex;
VLLogSink logSink = nullptr;
void *logSinkContext = nullptr;

std::string formatLine(const char *format, va_list args)
{
    char small[512];
    va_list copy;
    // vsnprintf uses up the argument list it is given, so the first attempt runs on a copy and
    // args stays fresh for the second.
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string(format);
    // The length excludes the closing NUL: 511 characters still fit in the small buffer, 512 need
    // the large one.
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return std::string(large.data(), static_cast<size_t>(length));
}

// Writes one or more complete lines, each ending in a newline.
void writeLines(const std::string &lines)
{
    std::lock_guard<std::mutex> lock(logMutex);
    if (logSink) {
        size_t start = 0;
        while (start < lines.size()) {
            const size_t end = lines.find('\n', start);
            // The sink gets each line without its newline. The search succeeds because vlLogLine
            // ends all text with one.
            logSink(lines.substr(start, end - start), logSinkContext);
            start = end + 1;
        }
        return;
    }
    std::fwrite(lines.data(), 1, lines.size(), stderr);
}

} // namespace

void vlLogLine(std::string line)
{
    line.push_back('\n');
    VLLogBatch *batch = currentBatch;
    if (!batch) {
        writeLines(line);
        return;
    }
    batch->lines_ += line;
    // The limit is tested after appending, so a batch can briefly exceed 64 KiB but a line is
    // never split between two writes.
    if (batch->lines_.size() >= batchLimit)
        batch->flush();
}

// Batches nest: each remembers the one it replaces and puts it back when it ends, so they must end
// in reverse order on the thread that made them.
VLLogBatch::VLLogBatch() : outer_(currentBatch) { currentBatch = this; }

VLLogBatch::~VLLogBatch()
{
    flush();
    currentBatch = outer_;
}

void VLLogBatch::flush()
{
    if (lines_.empty())
        return;
    writeLines(lines_);
    lines_.clear();
}

void vlWarn(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = formatLine(format, args);
    va_end(args);
    vlLogLine(std::move(line));
}

void vlLog(const char *format, ...)
{
    if (!vlDiagnosticsEnabled())
        return;
    va_list args;
    va_start(args, format);
    std::string line = formatLine(format, args);
    va_end(args);
    vlLogLine(std::move(line));
}

void vlTrace(const char *format, ...)
{
    if (!vlTraceEnabled())
        return;
    va_list args;
    va_start(args, format);
    std::string line = formatLine(format, args);
    va_end(args);
    vlLogLine(std::move(line));
}

void vlSetDiagnosticsEnabled(bool enabled)
{
    diagnosticsEnabled.store(enabled, std::memory_order_relaxed);
}

bool vlDiagnosticsEnabled() { return diagnosticsEnabled.load(std::memory_order_relaxed); }

void vlSetTraceEnabled(bool enabled) { traceEnabled.store(enabled, std::memory_order_relaxed); }

bool vlTraceEnabled() { return traceEnabled.load(std::memory_order_relaxed); }

// Takes the lock writeLines holds while calling the sink, so function and context change together,
// and the old sink is no longer running once this returns.
void vlSetLogSink(VLLogSink sink, void *context)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logSink = sink;
    logSinkContext = context;
}
