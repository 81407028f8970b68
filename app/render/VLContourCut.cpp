/*
 * Cuts the contours of a structure set with a plane and returns the line segments to draw. The
 * constructor flattens each contour once onto its best-fit plane, and cut() then only reads those
 * copies. A contour parallel to the cutting plane is drawn whole or not at all, by its distance;
 * one at an angle gives the stretches or points where it crosses. A zero normal marks a contour
 * that has no plane of its own.
 */
#include "VLContourCut.h"

#include "VLLog.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Newell's normal: sound for concave polygons and for points that are only
// nearly planar.
glm::dvec3 newellNormal(const std::vector<glm::dvec3> &points)
{
    glm::dvec3 normal(0.0);
    for (size_t i = 0; i < points.size(); ++i) {
        const glm::dvec3 &a = points[i];
        const glm::dvec3 &b = points[(i + 1) % points.size()];
        normal += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    const double length = glm::length(normal);
    // The sum's length is twice the polygon's area: a unit square in z = 0 gives (0, 0, 2), so (0,
    // 0, 1). Fewer than three points, or points in a line, enclose no area and give the zero
    // normal.
    return length > 1e-12 && std::isfinite(length) ? normal / length : glm::dvec3(0.0);
}

} // namespace

VLContourCut::VLContourCut(const VLContourSet &set, const std::string &name)
{
    for (size_t roi = 0; roi < set.rois.size(); ++roi)
        for (const VLContour &contour : set.rois[roi].contours) {
            bool moved = false;
            contours_.push_back(flatten(contour, roi, moved));
            // Counts contours, not points, however many points were moved.
            projected_ += moved ? 1 : 0;
        }
    if (projected_ > 0)
        vlLog("%zu contours of %s have points off their plane; they are drawn projected onto their best-fit planes.",
              projected_, name.empty() ? "the structure set" : name.c_str());
}

VLContourCut::Planar VLContourCut::flatten(const VLContour &contour, size_t roi, bool &moved)
{
    Planar planar;
    planar.roi = roi;
    planar.closed = contour.closed;
    // A point with a non-finite coordinate is dropped, which joins its neighbours directly.
    for (const auto &p : contour.points)
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            planar.points.emplace_back(p[0], p[1], p[2]);
    planar.normal = newellNormal(planar.points);
    // Also catches a contour left with no points, which would make the centroid below divide by
    // zero.
    if (planar.normal == glm::dvec3(0.0))
        return planar;
    glm::dvec3 centroid(0.0);
    for (const glm::dvec3 &p : planar.points)
        centroid += p;
    centroid /= double(planar.points.size());
    for (glm::dvec3 &p : planar.points) {
        const double off = glm::dot(p - centroid, planar.normal);
        // Points within the tolerance keep their exact coordinates.
        if (std::abs(off) > planeTolerance) {
            moved = true;
            p -= planar.normal * off;
        }
    }
    return planar;
}

// The normal should have unit length: distances are plain dot products with it and are compared
// with halfThickness.
std::vector<VLContourCut::Segment> VLContourCut::cut(const glm::dvec3 &point, const glm::dvec3 &normal,
                                                     double halfThickness) const
{
    std::vector<Segment> out;
    for (const Planar &contour : contours_)
        cutOne(contour, point, normal, halfThickness, out);
    return out;
}

void VLContourCut::addWhole(const Planar &contour, std::vector<Segment> &out)
{
    const size_t n = contour.points.size();
    // Two points make one edge even when closed, or it would be drawn there and back. The test for
    // n > 0 keeps n - 1 from wrapping round.
    const size_t edges = contour.closed && n > 2 ? n : (n > 0 ? n - 1 : 0);
    for (size_t i = 0; i < edges; ++i)
        out.push_back({contour.points[i], contour.points[(i + 1) % n], contour.roi});
    // A lone point still shows, as a dot.
    if (n == 1)
        out.push_back({contour.points[0], contour.points[0], contour.roi});
}

void VLContourCut::cutOne(const Planar &contour, const glm::dvec3 &point, const glm::dvec3 &normal,
                          double halfThickness, std::vector<Segment> &out)
{
    const std::vector<glm::dvec3> &p = contour.points;
    if (p.empty())
        return;
    auto distance = [&](const glm::dvec3 &q) { return glm::dot(q - point, normal); };
    // Direction of the line where the two planes meet. For unit normals its length is the sine of
    // the angle between them, so near zero means parallel.
    const glm::dvec3 along = glm::cross(normal, contour.normal);
    const bool parallel = contour.normal == glm::dvec3(0.0) || glm::length(along) < 1e-6;
    if (parallel) {
        // In the plane (or a line or point with every point near it): whole.
        const bool near = std::all_of(p.begin(), p.end(),
                                      [&](const glm::dvec3 &q) { return std::abs(distance(q)) <= halfThickness; });
        if (near)
            addWhole(contour, out);
        return;
    }
    // Crossings of the plane; a vertex exactly on it counts with the side
    // above, so that a polygon touching the plane there crosses it an even
    // number of times.
    std::vector<glm::dvec3> crossings;
    const size_t n = p.size();
    const size_t edges = contour.closed ? n : n - 1;
    for (size_t i = 0; i < edges; ++i) {
        const glm::dvec3 &a = p[i];
        const glm::dvec3 &b = p[(i + 1) % n];
        const double da = distance(a), db = distance(b);
        // Exactly one of the distances is negative here, so da - db cannot be zero. With da = 2
        // and db = -1 the crossing lies 2/3 of the way from a to b.
        if ((da >= 0.0) != (db >= 0.0))
            crossings.push_back(a + (b - a) * (da / (da - db)));
    }
    // Crossings are found in edge order, but pairing needs their order along the line. A U-shaped
    // contour crossed at 1, 2, 5 and 6 then gives 1 to 2 and 5 to 6, leaving the gap open.
    std::sort(crossings.begin(), crossings.end(),
              [&](const glm::dvec3 &x, const glm::dvec3 &y) { return glm::dot(x, along) < glm::dot(y, along); });
    if (contour.closed) {
        // Inside and outside alternate along the line.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            out.push_back({crossings[i], crossings[i + 1], contour.roi});
        return;
    }
    // An open contour crossing the plane marks a point there.
    for (const glm::dvec3 &c : crossings)
        out.push_back({c, c, contour.roi});
}
