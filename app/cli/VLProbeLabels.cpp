/*
 * Finds which segments of an overlay cover a patient point. Label volumes are asked directly for
 * the value at the point, while contours are tested geometrically: a plane is fitted to each
 * closed contour, the planes within reach are narrowed to the nearest, and the point is tested
 * against the outlines there. Label hits come first in the result, followed by the regions of
 * interest in their stored order.
 */
#include "VLProbeLabels.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Where a contour lies: a point of its plane and the plane's unit normal
// (Newell's, which also serves a contour whose points stray from one plane).
struct Plane {
    glm::dvec3 centre{0.0};
    glm::dvec3 normal{0.0};
};

std::optional<Plane> planeOf(const VLContour &contour)
{
    const std::vector<std::array<double, 3>> &points = contour.points;
    // Fewer than three points span no plane.
    if (points.size() < 3)
        return std::nullopt;
    Plane plane;
    for (size_t i = 0; i < points.size(); ++i) {
        const glm::dvec3 p(points[i][0], points[i][1], points[i][2]);
        const std::array<double, 3> &next = points[(i + 1) % points.size()];
        const glm::dvec3 q(next[0], next[1], next[2]);
        // Summing over all edges, the closing one included, gives a vector along the normal with
        // twice the enclosed area as its length. A unit square in the xy plane sums to (0, 0, 2),
        // which is scaled to (0, 0, 1) below.
        plane.normal += glm::dvec3((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
        plane.centre += p;
    }
    const double length = glm::length(plane.normal);
    // Points on one line enclose no area and give a length near zero. Written as a negation, the
    // test also catches NaN.
    if (!(length > 1e-9) || !std::isfinite(length))
        return std::nullopt;
    plane.normal /= length;
    plane.centre /= double(points.size());
    return plane;
}

// Even-odd crossing test of the point against the contour, both projected
// onto the contour's plane.
bool encloses(const VLContour &contour, const Plane &plane, const glm::dvec3 &point)
{
    // The helper axis must not be nearly parallel to the normal, or the cross product would shrink
    // towards zero and could not be normalized.
    const glm::dvec3 helper = std::abs(plane.normal.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
    const glm::dvec3 u = glm::normalize(glm::cross(plane.normal, helper));
    const glm::dvec3 v = glm::cross(plane.normal, u);
    const double px = glm::dot(point - plane.centre, u), py = glm::dot(point - plane.centre, v);
    bool inside = false;
    const size_t count = contour.points.size();
    const auto at = [&](size_t i) {
        return glm::dvec3(contour.points[i][0], contour.points[i][1], contour.points[i][2]) - plane.centre;
    };
    // j trails i and starts at the last point, so the closing edge is tested too.
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
        const glm::dvec3 a = at(i), b = at(j);
        const double ax = glm::dot(a, u), ay = glm::dot(a, v), bx = glm::dot(b, u), by = glm::dot(b, v);
        // The first half holds only for an edge that spans py, so the division never meets a
        // horizontal edge. For the point (1, 1), an edge from (4, 0) to (4, 2) crosses at x = 4,
        // to the right, and flips the state; one at x = 0 does not.
        if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax)
            inside = !inside;
    }
    return inside;
}

} // namespace

std::vector<VLProbeLabel> VLProbeLabels::at(const VLOverlay &overlay, const std::array<double, 3> &lps,
                                            const VLVolumeFrame &stack)
{
    std::vector<VLProbeLabel> found = inLabels(overlay, lps);
    if (!overlay.contours)
        return found;
    const glm::dvec3 point(lps[0], lps[1], lps[2]);
    for (const VLContourRoi &roi : overlay.contours->rois)
        if (inRoi(roi, point, stack))
            found.push_back({roi.segment.number, roi.segment.name});
    return found;
}

std::vector<VLProbeLabel> VLProbeLabels::inLabels(const VLOverlay &overlay, const std::array<double, 3> &lps)
{
    std::vector<VLProbeLabel> found;
    for (const std::shared_ptr<const VLLabelVolume> &labels : overlay.labels) {
        if (!labels)
            continue;
        const uint16_t value = labels->labelAt(lps);
        // Zero is background, not a segment.
        if (value == 0)
            continue;
        // A label the object names no segment for is still reported, by its value.
        const VLSegment *segment = labels->segment(value);
        found.push_back(segment ? VLProbeLabel{segment->number, segment->name} : VLProbeLabel{value, {}});
    }
    return found;
}

// Needs two passes, since the nearest plane is known only after each contour has been measured.
// With a 5 mm step and contours at 10 and 12, a point at 10.5 is 0.5 and 1.5 away: both are within
// 2.5, but only the first is tested.
bool VLProbeLabels::inRoi(const VLContourRoi &roi, const glm::dvec3 &point, const VLVolumeFrame &stack)
{
    std::vector<std::pair<const VLContour *, Plane>> planes;
    double nearest = std::numeric_limits<double>::infinity();
    for (const VLContour &contour : roi.contours) {
        // An open contour has no inside.
        if (!contour.closed)
            continue;
        if (const std::optional<Plane> plane = planeOf(contour)) {
            const double distance = std::abs(glm::dot(point - plane->centre, plane->normal));
            // Half a slice of the stack along the contour's normal; a stack
            // without spacing still finds a contour through the point itself.
            if (distance <= 0.5 * stack.stepAlong(plane->normal) + 1e-6) {
                planes.emplace_back(&contour, *plane);
                nearest = std::min(nearest, distance);
            }
        }
    }
    bool inside = false;
    for (const auto &[contour, plane] : planes) {
        // The small tolerance keeps contours of one plane together when their fitted centres
        // differ by rounding, so that a hole is still paired with its outline.
        const bool nearestPlane = std::abs(glm::dot(point - plane.centre, plane.normal)) <= nearest + 1e-3;
        if (nearestPlane && encloses(*contour, plane, point))
            inside = !inside;
    }
    return inside;
}
