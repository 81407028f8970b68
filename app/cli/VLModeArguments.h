#pragma once

// The arguments after a mode word, walked in order for the modes whose
// options are a mix of values and flags (the snapshot, the movie, the render
// bench): each option that takes a value is handed to the mode with its value,
// the mode's flags are noted, and what remains are its operands.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VLModeArguments {
    // Whether an option takes a value, and how the mode reads one; false
    // when the value is wrong.
    using TakesValue = std::function<bool(const std::string &name)>;
    using ReadValue = std::function<bool(const std::string &name, const std::string &value)>;

    std::vector<std::string> flags; // the flags given, in order
    std::vector<std::string> operands;

    bool has(const std::string &flag) const;

    // Nothing, with error set, at the first option without its value, with a
    // value the mode refuses, or that is neither one of its flags nor takes a value.
    static std::optional<VLModeArguments> read(const std::vector<std::string> &args, const TakesValue &takesValue,
                                               const ReadValue &readValue, const std::vector<std::string> &flags,
                                               std::string &error);
};
