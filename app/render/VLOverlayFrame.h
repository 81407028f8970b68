#pragma once

// What one pane hands the GPU to draw what lies over its stack, worked out
// without any GPU object: where the fused stack and each label volume are
// sampled (VLOverlayPlacement), the fused stack's window in its texture's
// units, each label's colour and opacity, and the contour segments the pane's
// plane cuts, as lines in the pane's clip coordinates.

#include "VLContourCut.h"
#include "VLPaneMapping.h"
#include "VLViewOverlays.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/gtc/type_precision.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <optional>
#include <vector>

struct VLFusionDraw {
    glm::mat4 textureFromPane{1.0f};
    // The window over the texture's samples (stored / 32767): t = (s − low) × gain.
    float windowLow = 0.0f;
    float windowGain = 1.0f;
    // Back to the stack's own units for the labels table: value = s × slope + intercept.
    float valueSlope = 32767.0f;
    float valueIntercept = 0.0f;
    float opacity = 0.5f;
    int32_t tableRow = 0;
    bool labels = false; // whole values pick colours rather than the window
};

struct VLLabelDraw {
    glm::mat4 textureFromPane{1.0f};
    glm::vec3 perPixelX{0.0f}; // texture step to the neighbour one pixel right
    glm::vec3 perPixelY{0.0f}; // and one pixel up
    glm::vec3 size{0.0f};      // voxels along x, y, z
};

// A line's end in the pane's clip coordinates with the line's colour.
struct VLLineVertex {
    float x = 0.0f, y = 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

class VLOverlayFrame {
public:
    // The fused stack as this pane draws it; nothing when there is none or it
    // is hidden (F2) or cannot be placed.
    static std::optional<VLFusionDraw> fusion(const VLFusion &fusion, const VLPaneMapping &pane);
    // Texels across and up of the offscreen image the fused plane is drawn
    // into first for a pane of width × height pixels: about one per voxel of
    // the fused stack the pane crosses along its right and up, never more
    // than its pixels. Equal to the pane's pixels when the fused stack is no
    // coarser than the pane (read directly then).
    static glm::ivec2 fusedImageSize(const VLFusionDraw &draw, const glm::u64vec3 &voxels, int width, int height);
    // A label volume in a pane of width × height pixels.
    static VLLabelDraw labels(const VLLabelVolume &labels, const VLPaneMapping &pane, int width, int height);

    // Each label value's colour, 256 a row: rgb, and in alpha 0 for a label
    // not drawn, else 1 + the fill opacity × 254 (outlines are drawn opaque).
    // Value 0 is never drawn. rows receives the number of rows.
    static std::vector<uint8_t> segmentTable(const VLLabelVolume &labels, const VLOverlayDisplay &display,
                                             uint32_t &rows);
    // Whether a segment is drawn, and how opaque its fill is.
    static VLSegmentDisplay segmentDisplay(const VLOverlayDisplay &display, uint32_t value);

    // The contour segments cut by the pane's plane, as line ends (two a
    // segment) in the pane's clip coordinates. A contour counts as lying in the
    // plane within half the base stack's step along the pane's normal.
    static std::vector<VLLineVertex> contourLines(const VLContourCut &cut, const VLContourSet &set,
                                                  const VLOverlayDisplay &display, const VLPaneMapping &pane);
};
