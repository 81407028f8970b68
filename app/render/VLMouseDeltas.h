#pragma once

// The view's latest mouse movement as the renderers read it once per frame:
// left drag, wheel and right drag, each already truncated toward zero.

#include <cstdint>

struct VLMouseDeltas {
    int64_t deltaX = 0;
    int64_t deltaY = 0;
    int64_t zoom = 0;
    int64_t rdeltaX = 0;
    int64_t rdeltaY = 0;

    bool operator==(const VLMouseDeltas &) const = default;
};
