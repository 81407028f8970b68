#pragma once

// What the GPU needs to draw one reformatted pane: where each pixel of the
// pane samples the volume's 3D texture, and how a thick slab gathers samples
// along the pane's normal. Worked out on the CPU by VLPaneMapping; the MPR
// renderer only hands it to its shaders.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

enum class VLSlabMode : int32_t { maximum = 0, minimum = 1, mean = 2 };

struct VLPaneDraw {
    // Pane clip coordinates (x and y in −1 … 1 across the pane's viewport,
    // y up, z = 0, w = 1) to 3D texture coordinates (0 … 1 on each axis,
    // voxel i's centre at (i + 0.5) / size). Points outside 0 … 1 are
    // outside the volume and drawn black.
    glm::mat4 textureFromPane{1.0f};
    // Texture coordinates from one slab sample to the next, along the normal.
    glm::vec3 slabStep{0.0f};
    // Samples in the slab, centred on the plane; 1 draws the thin plane.
    int32_t slabSamples = 1;
    VLSlabMode slabMode = VLSlabMode::maximum;
};
