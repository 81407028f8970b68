#pragma once

// Where a second volume (a fused stack, a label map) is sampled for each pixel
// of a pane that shows another one: the pane's clip coordinates go to patient
// space through the pane's own mapping, and from there into the second
// volume's texture through its own origin, spacing and direction. The two
// volumes need not share a grid, an orientation or a size; only patient
// coordinates join them. No GPU object: the renderers hand the matrices to
// their shaders.

#include "VLPaneMapping.h"
#include "VLVolumeFrame.h"

#include <glm/mat4x4.hpp>

class VLOverlayPlacement {
public:
    // Pane clip coordinates (x, y in −1 … 1 across the pane's viewport, y up,
    // z in millimetres along the normal) to patient position (LPS, mm).
    static glm::dmat4 patientFromPane(const VLPaneMapping &pane);
    // Patient position to the other volume's 3D texture coordinates (0 … 1 on
    // each axis, voxel i's centre at (i + 0.5) / size).
    static glm::dmat4 textureFromPatient(const VLVolumeFrame &other);
    // Both together, as the shaders take them; a matrix that puts every pixel
    // outside the volume when either cannot be placed.
    static glm::mat4 textureFromPane(const VLPaneMapping &pane, const VLVolumeFrame &other);
    // The texture change from one pixel of the pane to the next, across (x)
    // and up (y), for a pane of the given pixels: an outline looks there.
    static glm::vec3 texturePerPixel(const glm::mat4 &textureFromPane, int pixels, int axis);
};
