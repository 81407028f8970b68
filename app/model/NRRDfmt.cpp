/*
 * Multiplies the three sizes by two bytes per sample, giving nothing when 64 bits overflow.
 */
#include "NRRDfmt.h"

std::optional<uint64_t> NRRDfmt::sampleBytes() const
{
    uint64_t bytes = 2;
    for (const uint64_t size : {uint64_t{width}, uint64_t{height}, uint64_t{depth}}) {
        if (__builtin_mul_overflow(bytes, size, &bytes))
            return std::nullopt;
    }
    return bytes;
}
