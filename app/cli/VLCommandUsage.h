#pragma once

// The usage message of each mode: its synopsis, printed on standard error
// after what was wrong when the mode is misused. The runner prints it when a
// mode's arguments do not parse; a mode that finds its arguments misused only
// once it has loaded (an index past the volume) prints it the same way.

#include <string>

class VLCommandUsage {
public:
    // "vlview: error" (unless error is empty) and the mode's usage, if it has
    // one, on standard error; the exit status of a misuse, 2.
    static int misuse(const std::string &mode, const std::string &error);

    // The usage of the mode ("--snapshot"); empty for a mode without one.
    static std::string of(const std::string &mode);
};
