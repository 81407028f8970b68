#pragma once

// One pane's view of a volume, without any GPU object: a plane in patient
// space (LPS, millimetres) seen through a viewport, and the three ways a point
// can be named: a pixel of the pane, a position in patient space, and a
// continuous voxel index (voxel i's centre at i).
//
// The pane shows the plane through `centre` spanned by `right` (screen x
// grows along it) and `down` (screen y grows along it); `normal` = right ×
// down. At zoom 1 and no pan the whole volume's extent along right and down
// fits the viewport, with square pixels in millimetres so that circles stay
// circles; zoom multiplies the magnification and pan moves the picture (in
// millimetres along right and down) without moving the plane.
//
// Pixels are logical pane pixels from the pane's top-left corner, x right,
// y down, pixel (0,0)'s centre at (0.5, 0.5).

#include "VLData.h"
#include "VLPaneDraw.h"
#include "VLVolumeFrame.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <optional>

struct VLProbe {
    std::array<int64_t, 3> index{}; // nearest voxel
    glm::dvec3 patient{0.0};        // millimetres
    double value = 0;               // the sample, in the file's units (through the value map)
};

class VLPaneMapping {
public:
    VLVolumeFrame frame;
    glm::dvec3 centre{0.0};     // a point on the plane: the crosshair centre
    glm::dvec3 right{1, 0, 0};
    glm::dvec3 down{0, 1, 0};
    glm::dvec3 normal{0, 0, 1};
    double zoom = 1.0;
    // Where the middle of the viewport sits, in millimetres along right and
    // down from the volume centre's projection; panBy moves it against the
    // pointer so that the picture follows the pointer.
    glm::dvec2 pan{0.0};
    glm::dvec2 viewport{0.0};   // pane size in pixels

    // Millimetres per pixel at this zoom; 0 for an empty viewport.
    double millimetresPerPixel() const;
    // The patient position shown at the middle of the viewport.
    glm::dvec3 viewCentre() const;
    glm::dvec3 patientFromPixel(const glm::dvec2 &pixel) const;
    // The pixel where a patient position appears, after projecting it onto
    // the plane.
    glm::dvec2 pixelFromPatient(const glm::dvec3 &patient) const;
    glm::dvec3 indexFromPixel(const glm::dvec2 &pixel) const;

    // Zooms by factor, keeping the point under the pixel where it is.
    void zoomAbout(const glm::dvec2 &pixel, double factor);
    // Moves the picture by a pixel movement.
    void panBy(const glm::dvec2 &pixels);
    // Zoom 1, no pan.
    void fit();

    // The voxel under a pixel and its sample; nothing outside the volume or
    // when the buffer does not hold it.
    std::optional<VLProbe> probe(const VLData &volume, const glm::dvec2 &pixel) const;

    // The textures coordinates and slab for the renderer: a slab of the
    // given thickness (millimetres, 0 = thin) sampled at stepAlong(normal).
    // The slab holds max(1, round(thickness / stepAlong(normal))) samples,
    // at most the volume's own extent along the normal and maxSlabSamples.
    // A pane that cannot show anything (invalid frame, empty viewport) gets
    // emptyDraw().
    VLPaneDraw draw(double slabMillimetres, VLSlabMode mode) const;

    static constexpr int32_t maxSlabSamples = 2048;
    // A draw whose every pixel falls outside the volume: a black pane.
    static VLPaneDraw emptyDraw();
    // Whether the pane has a volume it can place and pixels to show it on.
    bool usable() const;
};
