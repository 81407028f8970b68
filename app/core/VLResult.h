#pragma once

// The outcome of opening or loading something: either its value or a failure
// carrying a sentence for the reader. The same text reaches the window's
// status bar and the command line's error output, so no caller has to pair a
// boolean with a log line to explain what went wrong.

#include <string>
#include <utility>
#include <variant>

struct VLFailure {
    std::string reason;
    // Running out of memory is told apart: the window keeps its volume and
    // says so in its own words.
    bool outOfMemory = false;
    // The request names what the source does not hold (a volume past the
    // stack's last): on the command line that is a misuse, not a failure.
    bool badRequest = false;
};

template <typename Value>
class VLResult {
public:
    // An empty failure, for containers that need one before the real outcome.
    VLResult() : outcome_(VLFailure{}) {}
    VLResult(Value value) : outcome_(std::move(value)) {}
    VLResult(VLFailure failure) : outcome_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<Value>(outcome_); }
    const Value &value() const { return std::get<0>(outcome_); }
    Value &value() { return std::get<0>(outcome_); }
    const VLFailure &failure() const { return std::get<1>(outcome_); }

private:
    std::variant<Value, VLFailure> outcome_;
};
