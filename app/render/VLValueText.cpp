#include "VLValueText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

std::string VLValueText::value(double value)
{
    char text[64];
    // Below 2^53 every whole double prints exactly without an exponent.
    const bool whole = std::isfinite(value) && value == std::nearbyint(value) && std::fabs(value) < 9.0e15;
    std::snprintf(text, sizeof text, whole ? "%.0f" : "%.6g", value == 0.0 ? 0.0 : value);
    return text;
}

std::string VLValueText::level(int64_t storedLevel, const VLValueMap &map)
{
    if (map.isIdentity())
        return std::to_string(storedLevel);
    return value(map.value(double(storedLevel)));
}

std::string VLValueText::width(int64_t storedWidth, const VLValueMap &map)
{
    if (map.isIdentity())
        return std::to_string(storedWidth);
    return value(double(storedWidth) * std::fabs(map.slope));
}
