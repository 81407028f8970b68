/*
 * Converts between pane pixels, patient millimetres, voxel indices and texture coordinates for a
 * plane through a volume. millimetresPerPixel and viewCentre turn the viewport, zoom and pan into
 * a scale and a middle point, and the other conversions build on these two. draw packs the same
 * mapping into a matrix for the GPU, so the picture and what probe reads under a pixel agree.
 * Zooming and panning change only zoom and pan, never the plane.
 */
#include "VLPaneMapping.h"

#include "VLBytes.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Zoom stays within these so that a runaway wheel cannot reach 0 or infinity.
constexpr double minimumZoom = 1e-2;
constexpr double maximumZoom = 1e3;

// The smallest and largest projections of the volume's bounding box (voxel
// centres ± half a voxel) on a direction, relative to the volume centre.
glm::dvec2 extentAlong(const VLVolumeFrame &frame, const glm::dvec3 &direction)
{
    // Starts inside out, so that the first corner sets both ends.
    glm::dvec2 range(std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest());
    const glm::dvec3 centre = frame.centre();
    for (int corner = 0; corner < 8; ++corner) {
        glm::dvec3 index;
        // Each bit of corner picks the low or high face of one axis. Corner 5 (binary 101) is high
        // in x and z and low in y; on an axis of 4 voxels the faces lie at -0.5 and 3.5.
        for (int axis = 0; axis < 3; ++axis)
            index[axis] = (corner >> axis & 1) ? double(frame.size[axis]) - 0.5 : -0.5;
        const double along = glm::dot(frame.patientFromIndex(index) - centre, direction);
        range = glm::dvec2(std::min(range.x, along), std::max(range.y, along));
    }
    return range;
}

double lengthAlong(const VLVolumeFrame &frame, const glm::dvec3 &direction)
{
    const glm::dvec2 range = extentAlong(frame, direction);
    return range.y - range.x;
}

bool finite(const glm::dvec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Texture coordinates (index + 0.5) / size of a continuous index, and the
// texture change of an index change.
glm::dvec3 texturePoint(const VLVolumeFrame &frame, const glm::dvec3 &index)
{
    return (index + 0.5) / glm::dvec3(frame.size);
}

// The half voxel cancels out in a difference: on an axis of 4, indices 0 and 1 lie at 0.125 and
// 0.375, a change of 0.25.
glm::dvec3 textureVector(const VLVolumeFrame &frame, const glm::dvec3 &index)
{
    return index / glm::dvec3(frame.size);
}

int32_t slabSamples(const VLPaneMapping &pane, double millimetres)
{
    const double step = pane.frame.stepAlong(pane.normal);
    if (!std::isfinite(millimetres) || millimetres <= 0.0 || step <= 0.0)
        return 1;
    // Nearest whole number of samples: a slab of 2.4 steps takes 2, 2.5 takes 3.
    const double wanted = std::round(millimetres / step);
    const double inVolume = std::max(1.0, std::round(lengthAlong(pane.frame, pane.normal) / step));
    // Limited while still a double, because converting a value too large for int32_t would be
    // undefined.
    const double samples = std::min({wanted, inVolume, double(VLPaneMapping::maxSlabSamples)});
    // A slab thinner than half a step rounds to 0 and still gets the one sample of a thin plane.
    return std::max(1, int32_t(samples));
}

} // namespace

bool VLPaneMapping::usable() const
{
    return frame.valid() && viewport.x > 0.0 && viewport.y > 0.0 && std::isfinite(viewport.x) &&
           std::isfinite(viewport.y) && finite(centre) && finite(right) && finite(down) && finite(normal) &&
           std::isfinite(zoom) && zoom > 0.0 && std::isfinite(pan.x) && std::isfinite(pan.y);
}

// Takes the coarser of the two fits so that the volume's whole extent shows: 200 mm over 400
// pixels needs 0.5, 300 mm over 300 pixels needs 1.0, so 1.0 is used, or 0.5 at zoom 2. An
// unusable pane gives 0, which pixelFromPatient tests before dividing.
double VLPaneMapping::millimetresPerPixel() const
{
    if (!usable())
        return 0.0;
    const double fitted =
        std::max(lengthAlong(frame, right) / viewport.x, lengthAlong(frame, down) / viewport.y);
    return fitted / zoom;
}

// Moves the volume's centre along the normal onto the plane, then adds the pan in millimetres.
// Shifting centre within the plane therefore does not move the picture. The projection relies on a
// normal of unit length.
glm::dvec3 VLPaneMapping::viewCentre() const
{
    const glm::dvec3 volumeCentre = frame.centre();
    const glm::dvec3 onPlane = volumeCentre - normal * glm::dot(volumeCentre - centre, normal);
    return onPlane + right * pan.x + down * pan.y;
}

glm::dvec3 VLPaneMapping::patientFromPixel(const glm::dvec2 &pixel) const
{
    const glm::dvec2 fromMiddle = (pixel - viewport * 0.5) * millimetresPerPixel();
    return viewCentre() + right * fromMiddle.x + down * fromMiddle.y;
}

// The inverse of patientFromPixel for points on the plane. The distance along the normal drops
// out, so a point off the plane lands where it projects.
glm::dvec2 VLPaneMapping::pixelFromPatient(const glm::dvec3 &patient) const
{
    const double scale = millimetresPerPixel();
    if (scale <= 0.0)
        return viewport * 0.5;
    const glm::dvec3 offset = patient - viewCentre();
    return glm::dvec2(glm::dot(offset, right), glm::dot(offset, down)) / scale + viewport * 0.5;
}

glm::dvec3 VLPaneMapping::indexFromPixel(const glm::dvec2 &pixel) const
{
    return frame.indexFromPatient(patientFromPixel(pixel));
}

void VLPaneMapping::zoomAbout(const glm::dvec2 &pixel, double factor)
{
    if (!std::isfinite(factor) || factor <= 0.0 || !usable())
        return;
    const double before = millimetresPerPixel();
    zoom = std::clamp(zoom * factor, minimumZoom, maximumZoom);
    const double after = millimetresPerPixel();
    // The point under the pixel was middle + offset × before; keep it there.
    pan += (pixel - viewport * 0.5) * (before - after);
}

void VLPaneMapping::panBy(const glm::dvec2 &pixels)
{
    if (!std::isfinite(pixels.x) || !std::isfinite(pixels.y))
        return;
    // The sign makes the picture follow the pointer: 10 pixels to the right at 0.5 mm each moves
    // the view centre 5 mm to the left.
    pan -= pixels * millimetresPerPixel();
}

void VLPaneMapping::fit()
{
    zoom = 1.0;
    pan = glm::dvec2(0.0);
}

std::optional<VLProbe> VLPaneMapping::probe(const VLData &volume, const glm::dvec2 &pixel) const
{
    // The sizes must match because the offset below is worked out from frame.size, not from the
    // volume.
    if (!usable() || glm::u64vec3(volume.width(), volume.height(), volume.depth()) != frame.size)
        return std::nullopt;
    const glm::dvec3 index = indexFromPixel(pixel);
    if (!frame.contains(index))
        return std::nullopt;
    // Rounds to the nearest voxel, 3.6 to 4. The contains test has to come first, since a negative
    // value must not reach the unsigned conversion.
    const glm::u64vec3 voxel(glm::floor(index + 0.5));
    // x runs fastest, then y, then z, at two bytes a sample: voxel (1, 2, 1) in a 4 x 3 slice size
    // is ((1 * 3 + 2) * 4 + 1) * 2 = 42.
    const uint64_t offset = ((voxel.z * frame.size.y + voxel.y) * frame.size.x + voxel.x) * 2;
    const VLBuffer &data = volume.data();
    if (!data || data->size() < frame.size.x * frame.size.y * frame.size.z * 2)
        return std::nullopt;
    int16_t sample = 0;
    std::memcpy(&sample, data->data() + offset, sizeof sample);
    VLProbe probe;
    probe.index = {int64_t(voxel.x), int64_t(voxel.y), int64_t(voxel.z)};
    probe.patient = patientFromPixel(pixel);
    probe.value = volume.valueMap().value(sample);
    return probe;
}

// With the first three columns zero, each pane point samples (-1, -1, -1), outside the volume, so
// the pane comes out black.
VLPaneDraw VLPaneMapping::emptyDraw()
{
    VLPaneDraw draw;
    draw.textureFromPane = glm::mat4(0.0f);
    draw.textureFromPane[3] = glm::vec4(-1.0f, -1.0f, -1.0f, 1.0f);
    return draw;
}

VLPaneDraw VLPaneMapping::draw(double slabMillimetres, VLSlabMode mode) const
{
    if (!usable())
        return emptyDraw();
    // Clip x = 2 px / w − 1 and clip y = 1 − 2 py / h, so one clip unit is
    // half the viewport: w / 2 pixels across, h / 2 pixels up (y flips).
    const double scale = millimetresPerPixel();
    // At 400 pixels across and 0.5 mm per pixel, one clip unit is 100 mm.
    const glm::dvec3 perClipX = right * (viewport.x * 0.5 * scale);
    const glm::dvec3 perClipY = down * (-viewport.y * 0.5 * scale);
    VLPaneDraw result;
    result.textureFromPane = glm::mat4(1.0f);
    result.textureFromPane[0] = glm::vec4(glm::vec3(textureVector(frame, frame.indexDirection(perClipX))), 0.0f);
    result.textureFromPane[1] = glm::vec4(glm::vec3(textureVector(frame, frame.indexDirection(perClipY))), 0.0f);
    // Clip z is 0 for the pane; a z unit is a millimetre along the normal.
    result.textureFromPane[2] = glm::vec4(glm::vec3(textureVector(frame, frame.indexDirection(normal))), 0.0f);
    // Clip (0, 0) is the middle of the pane, so the matrix's last column is the view centre.
    const glm::dvec3 middle = texturePoint(frame, frame.indexFromPatient(viewCentre()));
    result.textureFromPane[3] = glm::vec4(glm::vec3(middle), 1.0f);
    const double step = frame.stepAlong(normal);
    // The same step by which slabSamples divides the thickness, so count and spacing together give
    // the slab asked for, to the nearest step.
    result.slabStep = glm::vec3(textureVector(frame, frame.indexDirection(normal * step)));
    result.slabSamples = slabSamples(*this, slabMillimetres);
    result.slabMode = mode;
    return result;
}
