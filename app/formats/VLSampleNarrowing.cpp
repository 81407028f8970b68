/*
 * Converts samples in two passes: the first finds the range of the finite values and whether they
 * are all whole, the second writes the output. That range decides between a plain copy with the
 * default map and a linear map computed from its ends. Signed 16-bit input skips both passes. The
 * template functions are instantiated once per sample type, and narrow picks the instance.
 */
#include "VLSampleNarrowing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Copying through memcpy allows unaligned input, which a cast to a T pointer would not.
template <typename T>
T load(const unsigned char *bytes, uint64_t i)
{
    T value;
    std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
    return value;
}

// Starts inverted, with min above max, so the first finite sample sets both ends and a set without
// finite samples is still recognisable as empty.
struct Range {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    bool whole = true; // every finite sample is a whole number
    uint64_t nonFinite = 0;

    bool empty() const { return min > max; }
    // An empty range counts as fitting, so linearMap is not needed for samples that are all NaN or
    // infinite.
    bool fitsExactly() const { return whole && (empty() || (min >= -32768.0 && max <= 32767.0)); }
};

template <typename T>
Range rangeOf(const unsigned char *bytes, uint64_t count)
{
    Range range;
    // Integers are compared in their own type and have no NaN, infinity or fraction, so whole and
    // nonFinite keep their defaults.
    if constexpr (std::is_integral_v<T>) {
        T lo = std::numeric_limits<T>::max();
        T hi = std::numeric_limits<T>::lowest();
        for (uint64_t i = 0; i < count; ++i) {
            const T v = load<T>(bytes, i);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (count > 0) {
            range.min = double(lo);
            range.max = double(hi);
        }
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            const double v = double(load<T>(bytes, i));
            if (!std::isfinite(v)) {
                ++range.nonFinite;
                continue;
            }
            range.min = std::min(range.min, v);
            range.max = std::max(range.max, v);
            if (range.whole && v != std::nearbyint(v))
                range.whole = false;
        }
    }
    return range;
}

int16_t clampedStored(double stored)
{
    if (std::isnan(stored))
        return -32768;
    // The inner clamp keeps lround's argument small enough for a long; the outer one brings the
    // rounded result into the 16-bit range.
    return int16_t(std::clamp(std::lround(std::clamp(stored, -40000.0, 40000.0)), -32768L, 32767L));
}

template <typename T>
void copyExact(const unsigned char *bytes, uint64_t count, int16_t *out)
{
    for (uint64_t i = 0; i < count; ++i) {
        const double v = double(load<T>(bytes, i));
        // Converting NaN or infinity to an integer is undefined, so these take the other branch.
        // NaN > 0 is false, which sends NaN to -32768.
        out[i] = std::isfinite(v) ? int16_t(v) : clampedStored(v > 0 ? 32767.0 : -32768.0);
    }
}

template <typename T>
void copyMapped(const unsigned char *bytes, uint64_t count, const VLValueMap &map, int16_t *out)
{
    const double inverse = 1.0 / map.slope;
    for (uint64_t i = 0; i < count; ++i) {
        const double v = double(load<T>(bytes, i));
        if (std::isnan(v))
            out[i] = -32768;
        else if (std::isinf(v))
            out[i] = v > 0 ? 32767 : -32768;
        else
            out[i] = clampedStored((v - map.intercept) * inverse);
    }
}

VLValueMap linearMap(const Range &range)
{
    if (range.empty())
        return {};
    // A zero slope could not be inverted in copyMapped. With slope 1 and the value itself as
    // intercept, each finite sample becomes 0.
    if (range.min == range.max)
        return {1.0, range.min};
    // There are 65535 steps between -32768 and 32767. For uint16 samples from 0 to 65535 the slope
    // is 1 and the intercept 32768, so 0 is stored as -32768 and 65535 as 32767.
    const double slope = (range.max - range.min) / 65535.0;
    return {slope, range.min + 32768.0 * slope};
}

template <typename T>
VLSampleNarrowing::Result narrowTyped(const void *samples, uint64_t count, int16_t *out)
{
    const auto *bytes = static_cast<const unsigned char *>(samples);
    const Range range = rangeOf<T>(bytes, count);
    VLSampleNarrowing::Result result;
    result.nonFinite = range.nonFinite;
    if (range.fitsExactly()) {
        copyExact<T>(bytes, count, out);
        return result;
    }
    result.map = linearMap(range);
    copyMapped<T>(bytes, count, result.map, out);
    return result;
}

} // namespace

VLSampleNarrowing::Result VLSampleNarrowing::narrow(VLSampleType type, const void *samples, uint64_t count,
                                                    int16_t *out)
{
    switch (type) {
    case VLSampleType::int8: return narrowTyped<int8_t>(samples, count, out);
    case VLSampleType::uint8: return narrowTyped<uint8_t>(samples, count, out);
    case VLSampleType::int16:
        std::memcpy(out, samples, count * sizeof(int16_t));
        return {};
    case VLSampleType::uint16: return narrowTyped<uint16_t>(samples, count, out);
    case VLSampleType::int32: return narrowTyped<int32_t>(samples, count, out);
    case VLSampleType::uint32: return narrowTyped<uint32_t>(samples, count, out);
    case VLSampleType::float32: return narrowTyped<float>(samples, count, out);
    case VLSampleType::float64: return narrowTyped<double>(samples, count, out);
    }
    return {};
}
