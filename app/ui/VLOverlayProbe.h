#pragma once

// What the probe adds under the pointer when something is drawn over the
// stack: the fused stack's value at the same patient point, and the name of
// each segment there, so that the reader reads both stacks and the label at
// once.

#include "VLViewOverlays.h"

#include <glm/vec3.hpp>

#include <QString>
#include <QStringList>

#include <optional>

class VLOverlayProbe {
public:
    // The fused stack's value (after its value map) at the voxel nearest the
    // point; nothing outside it or without a fused stack shown.
    static std::optional<double> fusedValue(const VLViewOverlays &overlays, const glm::dvec3 &patient);
    // The names of the visible segments whose label covers the point, or
    // whose closed contour encloses it within reach of its plane (mm; half
    // the stack's slice spacing, where the plane drawn would cut it).
    static QStringList segmentNames(const VLViewOverlays &overlays, const glm::dvec3 &patient, double reach);
    // " · fused 3.42 · Liver", or empty when nothing drawn is there.
    static QString text(const VLViewOverlays &overlays, const glm::dvec3 &patient, double reach);
    // Whether a closed planar contour encloses the point once it is projected
    // onto the contour's plane, and the point lies within reach of that plane.
    static bool encloses(const VLContour &contour, const glm::dvec3 &patient, double reach);
};
