/*
 * Builds complete CT viewports from a short shape description, deriving the slice direction from
 * the two in-plane directions, and supplies tilted normals to build such shapes from.
 */
#include "ViewportFixtures.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <numbers>

VLViewport viewportOf(const ViewportShape &shape, const std::string &series)
{
    VLViewport viewport;
    viewport.seriesUID = series;
    viewport.frameOfReferenceUID = shape.frameOfReference;
    viewport.patientID = shape.patient;
    viewport.modality = "CT";
    viewport.frame.origin = shape.origin;
    viewport.frame.axes = glm::dmat3(shape.row, shape.column, glm::cross(shape.row, shape.column));
    viewport.frame.spacing = shape.spacing;
    viewport.frame.size = shape.size;
    return viewport;
}

glm::dvec3 tiltedNormal(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    // A positive turn tips z towards negative y: 90 degrees gives about (0, -1, 0).
    return {0.0, -std::sin(radians), std::cos(radians)};
}
