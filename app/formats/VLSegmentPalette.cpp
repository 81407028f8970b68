#include "VLSegmentPalette.h"

#include <algorithm>
#include <cmath>

namespace {

// Distinct, saturated colours that read over grey images, in the order
// labels 1, 2, 3, ... take them.
constexpr VLSegmentPalette::Rgb palette[] = {
    {230, 25, 75},   {60, 180, 75},   {255, 225, 25},  {0, 130, 200},  {245, 130, 48},
    {145, 30, 180},  {70, 240, 240},  {240, 50, 230},  {210, 245, 60}, {250, 190, 212},
    {0, 128, 128},   {220, 190, 255}, {170, 110, 40},  {255, 250, 200}, {128, 0, 0},
    {170, 255, 195}, {128, 128, 0},   {255, 215, 180}, {0, 0, 128},    {255, 255, 255},
};
constexpr uint32_t paletteSize = sizeof palette / sizeof palette[0];

// CIE 1976 L*a*b* to XYZ: the inverse of the cube-root companding.
double labInverse(double t)
{
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3.0 * delta * delta * (t - 4.0 / 29.0);
}

// Linear light to the sRGB transfer curve, then to a byte.
uint8_t srgbByte(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
}

} // namespace

VLSegmentPalette::Rgb VLSegmentPalette::colour(uint32_t value)
{
    return palette[(value == 0 ? 0 : value - 1) % paletteSize];
}

VLSegmentPalette::Rgb VLSegmentPalette::fromDicomLab(uint16_t l, uint16_t a, uint16_t b)
{
    const double lStar = l * 100.0 / 65535.0;
    const double aStar = a * 255.0 / 65535.0 - 128.0;
    const double bStar = b * 255.0 / 65535.0 - 128.0;
    const double fy = (lStar + 16.0) / 116.0;
    // D65 white point.
    const double x = 0.95047 * labInverse(fy + aStar / 500.0);
    const double y = 1.00000 * labInverse(fy);
    const double z = 1.08883 * labInverse(fy - bStar / 200.0);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    return {srgbByte(r), srgbByte(g), srgbByte(bl)};
}
