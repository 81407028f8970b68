#include "VLScaleBar.h"

#include <cmath>
#include <cstdio>

namespace {

// A length that fits to within rounding still fits: 0.1 × 10 is not quite 1.
constexpr double fitSlack = 1e-9;

std::string millimetreText(double millimetres, int exponent)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f mm", exponent < 0 ? -exponent : 0, millimetres);
    return text;
}

} // namespace

VLScaleBar VLScaleBar::forPane(double millimetresPerPixel, double paneWidthPixels, double share)
{
    const double room = millimetresPerPixel * paneWidthPixels * share;
    if (!std::isfinite(room) || room <= 0.0 || millimetresPerPixel <= 0.0)
        return {};
    const int exponent = int(std::floor(std::log10(room)));
    // Try the next power too, in case log10 rounded a whole power down.
    for (int power = exponent + 1; power >= exponent - 1; --power)
        for (double mantissa : {5.0, 2.0, 1.0}) {
            const double millimetres = mantissa * std::pow(10.0, power);
            if (millimetres <= room * (1.0 + fitSlack))
                return {millimetres, millimetres / millimetresPerPixel, millimetreText(millimetres, power)};
        }
    return {};
}
