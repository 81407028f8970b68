#pragma once

// Where a view's plane cuts the contours of a structure set, as line segments
// in patient space. A closed contour crossed by the plane leaves the pieces
// of the crossing line that lie inside its polygon; a contour lying in the
// plane (within half the view's slice) is drawn whole, whatever the plane's
// orientation. No GPU object: the renderers draw the segments as lines.
//
// A structure set's contours are planar by definition; one whose points stray
// from a plane is projected onto its best-fit plane when the cut is made,
// and the log says so once for the whole set rather than on every frame.

#include "VLContourSet.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <vector>

class VLContourCut {
public:
    explicit VLContourCut(const VLContourSet &set, const std::string &name = {});

    struct Segment {
        glm::dvec3 from{0.0};
        glm::dvec3 to{0.0};
        size_t roi = 0; // index into the set's rois
    };

    // The segments where the plane through point with the given unit normal
    // cuts the contours; a contour parallel to the plane and within
    // halfThickness millimetres of it is drawn whole.
    std::vector<Segment> cut(const glm::dvec3 &point, const glm::dvec3 &normal, double halfThickness) const;

    // Contours whose points were moved onto their best-fit plane.
    size_t projected() const { return projected_; }
    // Points further from the best-fit plane than this count as off it.
    static constexpr double planeTolerance = 0.01; // mm

private:
    struct Planar {
        std::vector<glm::dvec3> points;
        glm::dvec3 normal{0.0}; // unit; zero for points on one line (no plane)
        bool closed = true;
        size_t roi = 0;
    };
    static Planar flatten(const VLContour &contour, size_t roi, bool &moved);
    static void cutOne(const Planar &contour, const glm::dvec3 &point, const glm::dvec3 &normal, double halfThickness,
                       std::vector<Segment> &out);
    static void addWhole(const Planar &contour, std::vector<Segment> &out);

    std::vector<Planar> contours_;
    size_t projected_ = 0;
};
