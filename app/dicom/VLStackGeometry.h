#pragma once

// Hands a stack's place in patient space to the volume joined from it: voxel
// spacing, the position of voxel (0,0,0) and the direction cosines, as the
// spatial ordering found them. Size and samples are the joiner's business.

#include "VLData.h"
#include "VLStack.h"

class VLStackGeometry {
public:
    static void applyTo(const VLStack &stack, VLData &volume);
};
