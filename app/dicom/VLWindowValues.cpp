#include "VLWindowValues.h"

#include <cmath>
#include <limits>

VLWindowValues VLWindowValues::forSeries(const VLDicomFile &first)
{
    return {truncated(first.wl()), truncated(first.ww()), photometricCode(first.photinterpret())};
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
