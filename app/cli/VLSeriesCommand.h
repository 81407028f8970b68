#pragma once

#include "VLStack.h"

#include <string>
#include <vector>

// vlview --series PATH: one JSON line per stack found under PATH (a file, a
// folder or a DICOMDIR), in the order the series browser lists them.
class VLSeriesCommand {
public:
    // Returns the process exit status: 0 when at least one stack was found.
    static int run(const std::string &path);
    // The JSON line for one stack.
    static std::string describe(const VLStack &stack);
};
