/*
 * Derives the volume's byte count and its LPS placement from the parsed header, leaving the record
 * unchanged.
 */
#include "NRRDfmt.h"

std::optional<uint64_t> NRRDfmt::sampleBytes() const
{
    // Two bytes per sample: 512 × 512 × 100 voxels give 52,428,800.
    uint64_t bytes = 2;
    for (const uint64_t size : {uint64_t{width}, uint64_t{height}, uint64_t{depth}}) {
        if (__builtin_mul_overflow(bytes, size, &bytes))
            return std::nullopt;
    }
    return bytes;
}

namespace {

// RAS and LPS differ in the signs of x and y.
template <size_t N>
std::array<double, N> toLps(std::array<double, N> values, bool ras)
{
    // Negates the first two of every three values: (10, 20, 30) becomes (-10, -20, 30).
    if (ras)
        for (size_t i = 0; i + 1 < N; i += 3) {
            values[i] = -values[i];
            values[i + 1] = -values[i + 1];
        }
    return values;
}

} // namespace

std::array<double, 3> NRRDfmt::lpsOrigin() const
{
    return spaceOrigin ? toLps(*spaceOrigin, rasSpace) : std::array<double, 3>{};
}

std::array<double, 9> NRRDfmt::lpsDirection() const
{
    return spaceDirections ? toLps(*spaceDirections, rasSpace) : std::array<double, 9>{};
}
