#pragma once

// Where a multi-planar pane's plane lies in stored index terms: the command
// line's --plane P --index N puts plane P through stored index N along its
// index axis (axial z, coronal y, sagittal x), as a user would by moving the
// crosshair.

#include "VLMprState.h"

#include <cstdint>

class VLPlanePlacement {
public:
    static const char *planeName(VLPlane plane);
    // The stored axis (0 x, 1 y, 2 z) a plane's index counts along.
    static int indexAxis(VLPlane plane);
    // How many planes of this orientation the state's volume holds.
    static uint64_t planeCount(const VLMprState &state, VLPlane plane);
    // Moves the crosshair so that plane passes through stored index along
    // its index axis.
    static void place(VLMprState &state, VLPlane plane, int64_t index);
};
