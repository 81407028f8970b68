/*
 * Sorts a mode's arguments in one pass from left to right into flags, operands and options with
 * values, the last handed to the mode's own readValue. The first error ends the walk, but values
 * read before it have already reached the mode.
 */
#include "VLModeArguments.h"

#include <algorithm>

bool VLModeArguments::has(const std::string &flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::optional<VLModeArguments> VLModeArguments::read(const std::vector<std::string> &args,
                                                     const TakesValue &takesValue, const ReadValue &readValue,
                                                     const std::vector<std::string> &flags, std::string &error)
{
    error.clear();
    VLModeArguments read;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (takesValue(arg)) {
            // The next argument is the value whatever it looks like, so a flag right after such an
            // option is consumed as its value.
            if (i + 1 >= args.size())
                error = arg + " needs a value";
            else if (!readValue(arg, args[++i]))
                error = "bad value for " + arg + ": " + args[i];
        } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
            read.flags.push_back(arg);
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
        } else {
            read.operands.push_back(arg);
        }
        if (!error.empty())
            return std::nullopt;
    }
    return read;
}
