/*
 * Chains two affine maps through patient space: pane clip to patient, then patient to the other
 * volume's texture. textureFromPane() is the guarded entry that tests both frames and the result;
 * the two maps it multiplies make no such tests. The work is done in double and narrowed to float
 * only once combined.
 */
#include "VLOverlayPlacement.h"

#include <glm/matrix.hpp>

#include <cmath>

glm::dmat4 VLOverlayPlacement::patientFromPane(const VLPaneMapping &pane)
{
    // Clip x = 2 px / w − 1 and clip y = 1 − 2 py / h, as VLPaneMapping::draw
    // has them: one clip unit is half the viewport.
    const double scale = pane.millimetresPerPixel();
    glm::dmat4 m(1.0);
    m[0] = glm::dvec4(pane.right * (pane.viewport.x * 0.5 * scale), 0.0);
    // Negative because clip y runs up while pane.down points down. At 0.5 mm per pixel, a viewport
    // 400 pixels high makes one clip unit 100 mm.
    m[1] = glm::dvec4(pane.down * (-pane.viewport.y * 0.5 * scale), 0.0);
    m[2] = glm::dvec4(pane.normal, 0.0);
    m[3] = glm::dvec4(pane.viewCentre(), 1.0);
    return m;
}

glm::dmat4 VLOverlayPlacement::textureFromPatient(const VLVolumeFrame &other)
{
    // patient = origin + axes · (index × spacing); texture = (index + 0.5) / size.
    glm::dmat4 patientFromIndex(1.0);
    for (int axis = 0; axis < 3; ++axis)
        patientFromIndex[axis] = glm::dvec4(other.axes[axis] * other.spacing[axis], 0.0);
    patientFromIndex[3] = glm::dvec4(other.origin, 1.0);
    const glm::dvec3 size(other.size);
    glm::dmat4 textureFromIndex(1.0);
    for (int axis = 0; axis < 3; ++axis)
        textureFromIndex[axis][axis] = 1.0 / size[axis];
    // The half-voxel shift puts voxel centres at the texel centres: with 4 voxels, index 0 lands
    // on 0.125 and index 3 on 0.875.
    textureFromIndex[3] = glm::dvec4(0.5 / size, 1.0);
    // Applied right to left: patient to index first, then index to texture.
    return textureFromIndex * glm::inverse(patientFromIndex);
}

namespace {

bool finite(const glm::mat4 &m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

} // namespace

glm::mat4 VLOverlayPlacement::textureFromPane(const VLPaneMapping &pane, const VLVolumeFrame &other)
{
    if (!pane.usable() || !other.valid())
        return glm::mat4(VLPaneMapping::emptyDraw().textureFromPane);
    const glm::mat4 m(textureFromPatient(other) * patientFromPane(pane));
    // Axes or spacing that cannot be inverted show up as infinities or NaN, which are swapped for
    // the empty draw's matrix before a shader gets them.
    return finite(m) ? m : VLPaneMapping::emptyDraw().textureFromPane;
}

glm::vec3 VLOverlayPlacement::texturePerPixel(const glm::mat4 &textureFromPane, int pixels, int axis)
{
    // A clip unit spans half the pixels.
    return pixels > 0 ? glm::vec3(textureFromPane[axis]) * (2.0f / float(pixels)) : glm::vec3(0.0f);
}
