#pragma once

// The view's mouse movement as the renderers read it once per frame, each
// event's movement already truncated toward zero.
//
// Two kinds of value live here. deltaX/deltaY (left drag), zoom (wheel) and
// rdeltaX/rdeltaY (right drag) are the latest event's movement and stay until
// the next event of their kind: renderers that turn or zoom apply them on every
// frame, as rates. dragX/dragY (left) and rdragX/rdragY (right) are the drag
// movement summed since the last frame: the frame that reads them consumes
// them, so what they drive (window level and width) follows the hand exactly,
// whatever the frame rate, and stops when the hand stops.

#include <cstdint>

struct VLMouseDeltas {
    int64_t deltaX = 0;
    int64_t deltaY = 0;
    int64_t zoom = 0;
    int64_t rdeltaX = 0;
    int64_t rdeltaY = 0;
    int64_t dragX = 0;
    int64_t dragY = 0;
    int64_t rdragX = 0;
    int64_t rdragY = 0;

    bool operator==(const VLMouseDeltas &) const = default;
};
