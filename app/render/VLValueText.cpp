/*
 * Formats sample values as short label text. level() and width() take a stored window setting
 * through the value map into value(), while reading() chooses between value() and grouped() by
 * what the uptake holds. No state is kept between calls.
 */
#include "VLValueText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

std::string VLValueText::value(double value)
{
    char text[64];
    // Below 2^53 every whole double prints exactly without an exponent.
    const bool whole = std::isfinite(value) && value == std::nearbyint(value) && std::fabs(value) < 9.0e15;
    // Negative zero compares equal to 0.0, so this test prints it as "0" and not "-0".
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
    // A width is a difference of two values, so the intercept drops out; a stored 400 at slope
    // -0.5 reads "200".
    return value(double(storedWidth) * std::fabs(map.slope));
}

std::string VLValueText::grouped(double value)
{
    char text[64];
    if (!std::isfinite(value) || std::fabs(value) < 100.0 || std::fabs(value) >= 9.0e15) {
        std::snprintf(text, sizeof text, "%.3g", value == 0.0 ? 0.0 : value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.0f", std::fabs(value));
    std::string digits = text;
    // Working from the right leaves the positions still to come unshifted: "1234567" gets its
    // commas at 4, then at 1.
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return value < 0.0 ? "-" + digits : digits;
}

std::string VLValueText::reading(double value, const VLUptake &uptake)
{
    if (!uptake.suv)
        return VLValueText::value(value);
    if (!uptake.suv->ok()) {
        std::string text = grouped(value);
        if (uptake.units)
            text += " " + VLSuvCalculator::unitText(*uptake.units);
        return text + ", no SUV: " + uptake.suv->failure().reason;
    }
    const VLSuvFactors &suv = uptake.suv->value();
    char text[64];
    std::snprintf(text, sizeof text, "SUV %.2f", value * suv.bodyWeight);
    const bool activity = suv.activityScale.has_value();
    return std::string(text) + " (" + grouped(activity ? value * *suv.activityScale : value) + " " +
           (activity ? std::string("Bq/ml") : suv.valueUnit) + ")";
}
