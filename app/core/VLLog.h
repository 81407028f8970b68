#pragma once

// The model's log: one line per call on standard error, at three levels.
//
// vlWarn is for what a user must know or act on: a file refused, an image
// dropped, a fallback that changes what is shown or written. It is always
// written. vlLog is the diagnostic level: how a load went, what was chosen. The
// window writes it; the command-line modes keep their standard error for
// warnings and errors unless asked to be verbose. vlTrace lines are dropped
// unless tracing was switched on, because some are written once per slice or
// once per pixel.
//
// Lines are formatted completely before they are written, and written with one
// call under a process-wide lock, so lines from concurrent loads never mix
// within a line.

#include <string>

void vlWarn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void vlLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void vlTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Diagnostics are on unless switched off, so a library caller (and the
// window) sees what it always saw.
void vlSetDiagnosticsEnabled(bool enabled);
bool vlDiagnosticsEnabled();
void vlSetTraceEnabled(bool enabled);
bool vlTraceEnabled();

// While a batch lives on a thread, that thread's lines are collected and
// written together when it ends (or when much has gathered): one system call
// for the dozen lines of a slice instead of one each. Lines stay whole and in
// order; the lines of one file simply stay together.
class VLLogBatch {
public:
    VLLogBatch();
    ~VLLogBatch();
    VLLogBatch(const VLLogBatch &) = delete;
    VLLogBatch &operator=(const VLLogBatch &) = delete;

    void flush();

private:
    friend void vlLogLine(std::string line);
    std::string lines_;
    VLLogBatch *outer_;
};

// Tests capture the log: while a sink is installed lines go to it instead of
// standard error. The sink is called under the log's lock.
using VLLogSink = void (*)(const std::string &line, void *context);
void vlSetLogSink(VLLogSink sink, void *context);
