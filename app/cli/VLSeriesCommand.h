#pragma once

#include "VLOverlayObject.h"
#include "VLStack.h"

#include <string>
#include <vector>

// vlview --series PATH: one JSON line per stack found under PATH (a file, a
// folder or a DICOMDIR), in the order the series browser lists them, then one
// per segmentation or structure set found there.
class VLSeriesCommand {
public:
    // Returns the process exit status: 0 when at least one stack, segmentation
    // or structure set was found.
    static int run(const std::string &path);
    // The JSON line for one stack.
    static std::string describe(const VLStack &stack);
    // The JSON line for a segmentation or structure set: the keys a stack's
    // line starts with, the series it references (null when none), its count
    // of segments or regions, and a depth of 0 (it is no stack of slices).
    static std::string describe(const VLOverlayObject &overlay);
};
