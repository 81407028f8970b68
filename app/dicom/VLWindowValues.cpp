/*
 * Converts a file's window and photometric text into the whole numbers the view starts with.
 * forSeries gathers the three values from the first file; storedLevel and storedWidth choose
 * between plain truncation and the value map, and both end in truncated, which keeps the result
 * within 64 bits.
 */
#include "VLWindowValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

VLWindowValues VLWindowValues::forSeries(const VLDicomFile &first)
{
    return {storedLevel(first.wl(), first.valueMap()), storedWidth(first.ww(), first.valueMap()),
            photometricCode(first.photinterpret())};
}

int32_t VLWindowValues::photometricCode(const VLDicomFile::Text &photinterpret)
{
    if (photinterpret == "RGB")
        return 0;
    if (photinterpret == "MONOCHROME1")
        return 1;
    return 2;
}

int64_t VLWindowValues::truncated(float value)
{
    // NaN has to go first: it fails both comparisons below and would reach the cast.
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable as a float; anything at or beyond it saturates.
    constexpr float limit = 9223372036854775808.0f;
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int64_t VLWindowValues::storedLevel(float level, const VLValueMap &map)
{
    if (map.isIdentity() || !map.isUsable())
        return truncated(level);
    return truncated(static_cast<float>(std::round(map.stored(level))));
}

int64_t VLWindowValues::storedWidth(float width, const VLValueMap &map)
{
    if (map.isIdentity() || !map.isUsable())
        return truncated(width);
    // The slope's sign is dropped, as a width has no direction: 400 at slope -2 gives 200. A width
    // of 1 at slope 4 rounds to 0 and is raised to 1.
    return std::max<int64_t>(1, truncated(static_cast<float>(std::round(width / std::fabs(map.slope)))));
}
