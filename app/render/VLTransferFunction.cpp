/*
 * Checks a set of colour and opacity points, fits it to a window and evaluates it for rendering.
 * problem() is the gate: the other methods rely on the sorted, distinct points and positive width
 * it tests for, though they do not call it. at() is the one evaluator; table() samples it for a
 * lookup texture, and the range queries combine it with the points themselves. windowed() returns
 * a changed copy, so the preset stays as it was and repeated window changes do not add up
 * rounding.
 */
#include "VLTransferFunction.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// A window narrower than this is treated as this wide: a zero width from a
// careless caller must not divide by zero or turn the points into NaN.
constexpr double tinyWidth = 1e-6;

std::string number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The bounds are inclusive; NaN and infinities are refused.
bool inUnit(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

template <typename Point>
std::string orderProblem(const std::vector<Point> &points, const char *what)
{
    // Comparing neighbours is enough: in a list that rises at every step no value can appear
    // twice. The finite test comes first because every ordered comparison with NaN is false and
    // would let it through.
    for (size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].value))
            return std::string(what) + " point value " + number(points[i].value) + " is not finite";
        if (i > 0 && points[i].value == points[i - 1].value)
            return std::string(what) + " value " + number(points[i].value) + " appears twice";
        if (i > 0 && points[i].value < points[i - 1].value)
            return std::string(what) + " points are not in increasing order at " + number(points[i].value);
    }
    return {};
}

std::string colourProblem(const std::vector<VLColourPoint> &points)
{
    for (const VLColourPoint &point : points)
        for (int c = 0; c < 3; ++c)
            if (!inUnit(point.colour[c]))
                return "colour component " + number(point.colour[c]) + " outside 0 … 1";
    return {};
}

std::string opacityProblem(const std::vector<VLOpacityPoint> &points)
{
    for (const VLOpacityPoint &point : points)
        if (!inUnit(point.opacity))
            return "opacity " + number(point.opacity) + " outside 0 … 1";
    return {};
}

// Piecewise linear between the points, constant beyond the first and last.
template <typename Point, typename Get>
auto interpolate(const std::vector<Point> &points, double value, Get get)
{
    // Needs at least one point, in increasing order. Past these two tests a number lies strictly
    // between the first and last points, so upper_bound finds a point that has one before it, and
    // the two values differ.
    if (value <= points.front().value)
        return get(points.front());
    if (value >= points.back().value)
        return get(points.back());
    const auto upper = std::upper_bound(points.begin(), points.end(), value,
                                        [](double v, const Point &point) { return v < point.value; });
    const Point &b = *upper;
    const Point &a = *(upper - 1);
    // Between points at 0 and 100, value 25 gives t = 0.25: three quarters of a and one quarter of
    // b.
    const float t = float((value - a.value) / (b.value - a.value));
    return glm::mix(get(a), get(b), t);
}

} // namespace

std::string VLTransferFunction::problem() const
{
    if (colours.empty())
        return "no colour points";
    if (opacities.empty())
        return "no opacity points";
    if (!std::isfinite(level))
        return "level " + number(level) + " is not finite";
    if (!std::isfinite(width) || width <= 0.0)
        return "width " + number(width);
    // All four checks run before the loop, and the first text that is not empty wins, so a fault
    // in the order is reported ahead of one in a component.
    for (const std::string &problem : {orderProblem(colours, "colour"), orderProblem(opacities, "opacity"),
                                       colourProblem(colours), opacityProblem(opacities)})
        if (!problem.empty())
            return problem;
    return {};
}

VLTransferFunction VLTransferFunction::windowed(double wl, double ww) const
{
    // Written as a negation so that a NaN width is replaced too.
    if (!(ww > tinyWidth))
        ww = tinyWidth;
    // With reference level 40 and width 400, a point at 140 moved to the window (100, 200) has
    // scale 0.5 and lands at 100 + 100 × 0.5 = 150. The scale is positive, so the points keep
    // their order.
    const double scale = ww / width;
    VLTransferFunction moved = *this;
    for (VLColourPoint &point : moved.colours)
        point.value = wl + (point.value - level) * scale;
    for (VLOpacityPoint &point : moved.opacities)
        point.value = wl + (point.value - level) * scale;
    moved.level = wl;
    moved.width = ww;
    return moved;
}

glm::vec4 VLTransferFunction::at(double value) const
{
    // An empty list gives black or zero opacity here, because interpolate() reads the first and
    // last points without a check.
    const glm::vec3 colour = colours.empty()
        ? glm::vec3(0.0f)
        : interpolate(colours, value, [](const VLColourPoint &point) { return point.colour; });
    const float opacity = opacities.empty()
        ? 0.0f
        : interpolate(opacities, value, [](const VLOpacityPoint &point) { return point.opacity; });
    return glm::vec4(colour, opacity);
}

std::vector<glm::vec4> VLTransferFunction::table(double low, double high, int entries) const
{
    std::vector<glm::vec4> samples;
    if (entries <= 0)
        return samples;
    samples.reserve(size_t(entries));
    // Handled apart because the spacing below divides by entries - 1. Five entries from 0 to 100
    // fall at 0, 25, 50, 75 and 100.
    if (entries == 1) {
        samples.push_back(at(low));
        return samples;
    }
    for (int i = 0; i < entries; ++i)
        samples.push_back(at(low + (high - low) * double(i) / double(entries - 1)));
    return samples;
}

bool VLTransferFunction::visibleBetween(double low, double high) const
{
    return maxOpacityBetween(low, high) > 0.0f;
}

float VLTransferFunction::maxOpacityBetween(double low, double high) const
{
    if (opacities.empty())
        return 0.0f;
    // The ends may come in either order.
    if (low > high)
        std::swap(low, high);
    // Opacity is piecewise linear, so its largest value over the range is at
    // one of the range's ends or at a point inside it.
    float highest = std::max(at(low).a, at(high).a);
    // The ends alone can miss a peak: with opacity 0 at 0, 0.8 at 50 and 0 at 100, the range 40 to
    // 60 has 0.64 at both ends but 0.8 inside.
    for (const VLOpacityPoint &point : opacities)
        if (point.value >= low && point.value <= high)
            highest = std::max(highest, point.opacity);
    return highest;
}

const char *VLTransferFunction::blendName(VLBlendMode mode)
{
    switch (mode) {
    case VLBlendMode::maximum:
        return "max";
    case VLBlendMode::minimum:
        return "min";
    case VLBlendMode::mean:
        return "mean";
    case VLBlendMode::composite:
        // Leaves the switch for the final return, so a value outside the enumeration also gets a
        // name rather than running off the end.
        break;
    }
    return "composite";
}

std::optional<VLBlendMode> VLTransferFunction::blendNamed(std::string_view name)
{
    // Compares against blendName(), so both directions share one spelling. The match is exact,
    // including case, and a new mode must be added to this list to be found.
    for (VLBlendMode mode : {VLBlendMode::composite, VLBlendMode::maximum, VLBlendMode::minimum, VLBlendMode::mean})
        if (name == blendName(mode))
            return mode;
    return std::nullopt;
}
