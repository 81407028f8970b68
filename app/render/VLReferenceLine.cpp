#include "VLReferenceLine.h"

#include "VLViewportLink.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// The plane's signed distance at image point (x, y) of target's slice is
// a·x + b·y + c; the line is where that is zero.
struct LineEquation {
    double a = 0.0, b = 0.0, c = 0.0;
};

LineEquation equationIn(const VLViewport &target, const VLViewportPlane &plane)
{
    // Image point (x, y) is index (x − ½, y − ½) of the slice shown.
    const VLVolumeFrame &frame = target.frame;
    const glm::dvec3 corner = frame.patientFromIndex(glm::dvec3(-0.5, -0.5, double(target.slice)));
    const glm::dvec3 column = frame.axes[0] * frame.spacing.x, row = frame.axes[1] * frame.spacing.y;
    return {glm::dot(column, plane.normal), glm::dot(row, plane.normal), glm::dot(corner - plane.point, plane.normal)};
}

// The points where the line meets the rectangle's edges; the two farthest
// apart are its ends (a line through a corner meets two edges there).
std::optional<VLReferenceSegment> clip(const LineEquation &line, double width, double height)
{
    std::vector<glm::dvec2> points;
    const auto keep = [&](const glm::dvec2 &p) {
        constexpr double slack = 1e-9;
        if (p.x >= -slack && p.x <= width + slack && p.y >= -slack && p.y <= height + slack)
            points.push_back(glm::clamp(p, glm::dvec2(0.0), glm::dvec2(width, height)));
    };
    if (line.b != 0.0)
        for (const double x : {0.0, width})
            keep({x, -(line.a * x + line.c) / line.b});
    if (line.a != 0.0)
        for (const double y : {0.0, height})
            keep({-(line.b * y + line.c) / line.a, y});
    std::optional<VLReferenceSegment> best;
    double longest = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            if (const double length = glm::distance(points[i], points[j]); length > longest) {
                longest = length;
                best = VLReferenceSegment{points[i], points[j]};
            }
    return best;
}

} // namespace

std::optional<VLReferenceSegment> VLReferenceLine::cut(const VLViewport &target, const VLViewportPlane &plane)
{
    if (target.empty() || !target.frame.valid())
        return std::nullopt;
    const LineEquation line = equationIn(target, plane);
    if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c))
        return std::nullopt;
    return clip(line, double(target.frame.size.x), double(target.frame.size.y));
}

bool VLReferenceLine::drawable(const VLViewport &target, const VLViewport &active)
{
    return !target.empty() && !active.empty() && VLViewportLink::sameFrameOfReference(target, active) &&
           !VLViewportLink::parallel(target, active);
}

std::optional<VLReferenceSegment> VLReferenceLine::of(const VLViewport &target, const VLViewport &active)
{
    if (!drawable(target, active))
        return std::nullopt;
    return cut(target, active.plane());
}

std::vector<VLReferenceSegment> VLReferenceLine::firstAndLast(const VLViewport &target, const VLViewport &active)
{
    std::vector<VLReferenceSegment> lines;
    if (!drawable(target, active) || active.sliceCount() == 0)
        return lines;
    const size_t last = active.sliceCount() - 1;
    for (const size_t i : {size_t(0), last})
        if (i == last && last == 0)
            break;
        else if (const std::optional<VLReferenceSegment> line = cut(target, active.slicePlane(i)))
            lines.push_back(*line);
    return lines;
}
