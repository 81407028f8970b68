#pragma once

// Viewports placed in patient space by hand for the linking and
// reference-line tests: the stacks a reader would compare, without files.

#include "VLViewport.h"

#include <glm/vec3.hpp>

#include <string>

struct ViewportShape {
    glm::dvec3 origin{0.0};
    glm::dvec3 row{1.0, 0.0, 0.0};    // the direction along a row (columns grow)
    glm::dvec3 column{0.0, 1.0, 0.0}; // the direction down a column (rows grow)
    glm::dvec3 spacing{1.0};
    glm::u64vec3 size{4, 4, 10};
    std::string frameOfReference = "1.2.3.4";
    std::string patient = "P1";
};

// The slices follow row × column, as a stack's slice direction does.
VLViewport viewportOf(const ViewportShape &shape, const std::string &series = "1.2.3.4.1");

// The direction (0, 0, 1) turned by degrees about the patient's x axis.
glm::dvec3 tiltedNormal(double degrees);
