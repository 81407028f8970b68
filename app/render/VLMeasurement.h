#pragma once

// A measurement drawn on a pane: a length, an angle or an elliptical region,
// its points in patient space (millimetres), and its numbers worked out from
// the volume with its spacing. It belongs to the plane it was drawn on and
// shows only while a pane shows that plane (same normal, within half a voxel
// of the same position).

#include "VLData.h"
#include "VLPaneMapping.h"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

enum class VLMeasurementKind { length, angle, ellipse };

struct VLRegionStatistics {
    double mean = 0.0;
    double standardDeviation = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double areaSquareMillimetres = 0.0;
    size_t samples = 0;
};

class VLMeasurement {
public:
    VLMeasurementKind kind = VLMeasurementKind::length;
    // length: two ends; angle: end, vertex, end; ellipse: two opposite
    // corners of its bounding box, whose sides follow the pane's right and down.
    std::vector<glm::dvec3> points;
    // The plane it was drawn on.
    glm::dvec3 planeNormal{0, 0, 1};
    glm::dvec3 planeRight{1, 0, 0};
    double planeOffset = 0.0; // normal · any point of the plane
    double planeTolerance = 0.5;
    // The unit of the volume's values ("HU"), shown with the region's
    // statistics; empty when unknown.
    std::string valueUnit;

    // The unit a modality's values are in: "HU" for CT; none when the files
    // do not say.
    static std::string unitOf(const std::string &modality);

    static VLMeasurement onPane(VLMeasurementKind kind, const VLPaneMapping &pane);

    bool complete() const;
    bool visibleOn(const VLPaneMapping &pane) const;

    double lengthMillimetres() const;
    double angleDegrees() const;
    // Samples the volume on the plane inside the ellipse, on a grid of the
    // finest spacing, nearest voxel; the area is π·a·b of the ellipse itself.
    VLRegionStatistics regionStatistics(const VLData &volume, const VLVolumeFrame &frame) const;

    // The text drawn beside it: "42.3 mm", "87.5°", or
    // "mean 40.1 sd 12.0 min 3 max 80 area 153.9 mm²", each value followed
    // by the unit when it is known ("mean 40.1 HU sd 12.0 HU …").
    std::string label(const VLData &volume, const VLVolumeFrame &frame) const;
};
