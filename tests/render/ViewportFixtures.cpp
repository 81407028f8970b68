#include "ViewportFixtures.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <numbers>

VLViewport viewportOf(const ViewportSpec &spec, const std::string &series)
{
    VLViewport viewport;
    viewport.seriesUID = series;
    viewport.frameOfReferenceUID = spec.frameOfReference;
    viewport.patientID = spec.patient;
    viewport.modality = "CT";
    viewport.frame.origin = spec.origin;
    viewport.frame.axes = glm::dmat3(spec.row, spec.column, glm::cross(spec.row, spec.column));
    viewport.frame.spacing = spec.spacing;
    viewport.frame.size = spec.size;
    return viewport;
}

glm::dvec3 tiltedNormal(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return {0.0, -std::sin(radians), std::cos(radians)};
}
