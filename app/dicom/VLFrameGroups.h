#pragma once

// Finds one frame's attributes in an enhanced multi-frame object. Such an
// object keeps each attribute in a functional group: a sequence of one item
// either in the frame's item of the Per-frame Functional Groups Sequence or,
// when all frames share it, in the Shared Functional Groups Sequence. The
// per-frame item wins; objects without functional groups have neither.

#include <cstdint>

class DcmItem;
class DcmTagKey;

class VLFrameGroups {
public:
    // The item of the group (for instance Pixel Measures Sequence) that holds
    // frame's values, or nullptr when the object has no such group.
    static DcmItem *find(DcmItem &dataset, uint32_t frame, const DcmTagKey &group);

    // True when the object has a Per-frame Functional Groups Sequence.
    static bool hasPerFrameGroups(DcmItem &dataset);
};
