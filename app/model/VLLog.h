#pragma once

// The model's diagnostic log: one line per call on standard error.
//
// Lines are formatted completely before they are written, and written with one
// call under a process-wide lock, so lines from concurrent loads never mix
// within a line. Trace lines (vlTrace) are dropped unless tracing was switched
// on, because some of them are written once per pixel.

#include <string>

void vlLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void vlTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));

void vlSetTraceEnabled(bool enabled);
bool vlTraceEnabled();

// Tests capture the log: while a sink is installed lines go to it instead of
// standard error. The sink is called under the log's lock.
using VLLogSink = void (*)(const std::string &line, void *context);
void vlSetLogSink(VLLogSink sink, void *context);
