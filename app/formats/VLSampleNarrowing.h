#pragma once

// Turns a file's samples of any supported type into the volume's signed 16-bit
// samples and the value map that gives them back in the file's units.
//
// Samples that all fit in 16-bit signed integers (every integer type whose
// values happen to lie in range, and float or double samples that are all
// whole numbers in range) are stored exactly with the identity map. Any other
// set is mapped linearly: the smallest finite value to -32768 and the largest
// to 32767, rounded to the nearest step. Not-a-number samples are stored as
// the smallest value, infinities as the ends of the range; they do not widen
// the map. A set whose finite values are all equal is stored as 0 with that
// value as the intercept.
//
// The input is in host byte order (callers swap big-endian data first) and
// may be unaligned; the output holds count samples and is owned by the caller.

#include "VLSampleType.h"
#include "VLValueMap.h"

#include <cstdint>

class VLSampleNarrowing {
public:
    struct Result {
        VLValueMap map;
        // Samples that were NaN or infinite.
        uint64_t nonFinite = 0;
    };

    static Result narrow(VLSampleType type, const void *samples, uint64_t count, int16_t *out);
};
