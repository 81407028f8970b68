#pragma once

// A measurement drawn on a pane: a length, an angle or an elliptical region,
// its points in patient space (millimetres), and its numbers worked out from
// the volume with its spacing. It belongs to the plane it was drawn on and
// shows only while a pane shows that plane (same normal, within half a voxel
// of the same position).

#include "VLData.h"
#include "VLPaneMapping.h"

#include <glm/vec3.hpp>

#include <optional>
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
    // PET with SUV: the region's highest and mean SUV, and its SUVpeak: the
    // highest mean SUV of the voxels within a 1 cm³ sphere (radius 6.2 mm)
    // centred on a voxel of the region on its slice. Every voxel the region
    // samples is a centre; the sphere reaches past the region and the slice
    // into the volume, and is cut off at the volume's edge.
    std::optional<double> suvMax;
    std::optional<double> suvMean;
    std::optional<double> suvPeak;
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
    // SUV per value in the file's units, for a PET volume whose SUV is known.
    std::optional<double> suvFactor;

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
    // by the unit when it is known ("mean 40.1 HU sd 12.0 HU …"), and for
    // PET " SUVmax 5.21 SUVmean 3.10 SUVpeak 4.80" after the area.
    std::string label(const VLData &volume, const VLVolumeFrame &frame) const;

private:
    static std::string uptakeText(const VLRegionStatistics &statistics);
    // The highest mean value in a 1 cm³ sphere centred on one of the voxels.
    static double peakMean(const uint8_t *samples, const VLVolumeFrame &frame, const VLValueMap &map,
                           const std::vector<glm::u64vec3> &centres);
};
