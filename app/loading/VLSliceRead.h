#pragma once

// One slice of one volume of a stack, decoded on its own: what a film of the
// volumes shows at the slice on view, so that playing them never needs whole
// volumes in memory. The record is slices[volume × depth + slice]: a
// single-frame file, a frame of a multi-frame object or a tile of a mosaic.
//
// Its samples come in the value map of the volume on view, so that the window
// reads the same on every frame: slices whose grey values are already that
// map's (the common case, the identity) keep the decoded bytes as they are;
// others are rewritten through the map as the stack load would.
//
// Blocks; the view calls it on a worker. Plain C++ with no Qt.

#include "VLBytes.h"
#include "VLHeaderRecord.h"
#include "VLStack.h"
#include "VLValueMap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class VLSliceRead {
public:
    struct Slice {
        VLBuffer bytes;
        uint64_t width = 0;
        uint64_t height = 0;
    };

    // The record of (volume, slice) of the stack; nullptr when the stack has
    // no such slice.
    static const VLHeaderRecord *record(const VLStack &stack, size_t volume, size_t slice);

    // Decodes one record into samples of target; nothing, with failure (if
    // given) saying why, when it gives no slice.
    static std::optional<Slice> read(const VLHeaderRecord &record, const VLValueMap &target,
                                     std::string *failure = nullptr);
};
