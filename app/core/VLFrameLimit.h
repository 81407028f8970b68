#pragma once

// The largest decoded frame the slice reader attempts. A frame above it is
// refused with a message instead of being allocated: Rows and Columns alone
// can ask for 65535 x 65535 pixels.

#include <cstdint>

class VLFrameLimit {
public:
    static constexpr uint64_t defaultBytes = uint64_t(2) << 30;

    // VLVIEW_MAX_FRAME_BYTES from the environment when it is a positive whole
    // number of bytes (for tests and servers), otherwise the default.
    static uint64_t bytes();
};
