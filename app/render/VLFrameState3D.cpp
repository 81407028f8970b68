/*
 * Turns camera, window, cuts and volume size into the uniforms for one frame, and a preset into
 * the lookup table for the ray. Input moves the plain fields through applyMotion() and the width
 * and level helpers; updateUniforms() then derives the matrices from them and tells whether the
 * frame can be drawn. The table depends on the window and on the step length, so it has to be
 * rebuilt when either changes. Frame times feed back into the size used for interactive frames.
 */
#include "VLFrameState3D.h"

#include "VLFrameState2D.h"
#include "VLMatrix.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cmath>
#include <limits>

VLFrameState3D::VLFrameState3D(std::shared_ptr<const VLData> initial)
{
    resetView();
    wl = initialLevel;
    ww = initialWidth;
    wlww = {int32_t(initialLevel), int32_t(initialWidth)};
    uniforms.modelMatrix = glm::mat4(1.0f);
    uniforms.viewMatrix = glm::mat4(1.0f);
    uniforms.projectionMatrix = glm::mat4(1.0f);
    vdata = initial ? std::move(initial) : VLData::initWithBundle();
    takeVolume(*vdata);
}

void VLFrameState3D::resetView()
{
    zoom = xrot = yrot = zrot = 0.0f;
    pose = VLCameraPose{};
    xcept = ycept = zcept = 1.0f;
    xceptBtm = yceptBtm = zceptBtm = 0.0f;
    clutmode = 0;
}

void VLFrameState3D::takeVolume(const VLData &volume)
{
    data = volume.data();
    width = volume.width();
    height = volume.height();
    depth = volume.depth();
    spacing = {volume.cellspaceX(), volume.cellspaceY(), volume.cellspaceZ()};
}

void VLFrameState3D::drawableSizeWillChange(double w, double h)
{
    viewportSize = {VLFrameState2D::drawablePixels(w), VLFrameState2D::drawablePixels(h)};
}

void VLFrameState3D::updateVolumeDataWithVLData(const VLData &volume)
{
    takeVolume(volume);
    // Resets the camera and cuts but not the window, which is why level and width are set
    // separately afterwards.
    resetView();
    wl = volumeLevel;
    ww = volumeWidth;
}

int64_t VLFrameState3D::widthAfter(int64_t ww, const VLMouseDeltas &deltas)
{
    return int64_t(uint64_t(ww) + 2 * uint64_t(deltas.rdragX));
}

int64_t VLFrameState3D::levelAfter(int64_t wl, const VLMouseDeltas &deltas)
{
    return int64_t(uint64_t(wl) - 2 * uint64_t(deltas.rdragY));
}

void VLFrameState3D::applyMotion(const VLMouseDeltas &deltas)
{
    xrot = float(double(xrot) + 0.005 * double(deltas.deltaY));
    yrot = float(double(yrot) - 0.005 * double(deltas.deltaX));
    zoom = float(double(zoom) + 0.1 * double(deltas.zoom));
}

glm::mat4 VLFrameState3D::tileMatrix(const glm::vec4 &tile)
{
    // Applied in clip space, x' = sx·x + tx·w, so it holds for a perspective
    // projection too; depth and w are left alone.
    const float width = tile.z - tile.x, height = tile.w - tile.y;
    // Indices are column first, so m[3] holds the factors of w. The tile (0, 0, 1, 1) gives scale
    // 2 and offset -1: x = 0 moves to -1 and x = 1 stays at 1.
    glm::mat4 m(1.0f);
    m[0][0] = 2.0f / width;
    m[1][1] = 2.0f / height;
    m[3][0] = -(tile.z + tile.x) / width;
    m[3][1] = -(tile.w + tile.y) / height;
    return m;
}

glm::mat4 VLFrameState3D::cameraRotation() const
{
    // The rightmost factor acts first: yrot, xrot, zrot, then the pose.
    return glm::mat4(pose.rotation) * VLMatrix::rot(zrot, {0, 0, 1}) * VLMatrix::rot(xrot, {1, 0, 0}) *
           VLMatrix::rot(yrot, {0, 1, 0});
}

bool VLFrameState3D::updateUniforms()
{
    wlww = {VLFrameState2D::low32(wl), VLFrameState2D::low32(ww)};

    const float ex = float(spacing.x * double(width));
    const float ey = float(spacing.y * double(height));
    const float ez = float(spacing.z * double(depth));
    const float m = std::max({ex, ey, ez});
    // The mirror flips the sign only after m is taken, so the proportions stay the same.
    uniforms.modelMatrix = VLMatrix::scale(ex / m, ey / m, (pose.mirrorZ ? -ez : ez) / m);

    const glm::mat4 r = cameraRotation();
    // At zoom 0 the eye starts at z = -2 before turning; zoom 2 puts it on the centre.
    const glm::vec3 eye = glm::vec3(r * glm::vec4(0.0f, 0.0f, zoom - 2.0f, 1.0f));
    const glm::vec3 up = glm::vec3(r * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
    uniforms.cameraPosition = glm::vec4(eye, 1.0f);
    // On the centre there is no viewing direction, so the view matrix keeps its earlier value and
    // the frame is refused. The negated test catches a NaN length too.
    const bool eyeOnTarget = !(glm::length(eye) > 0.0f);
    if (!eyeOnTarget)
        uniforms.viewMatrix = VLMatrix::lookAt(eye, glm::vec3(0.0f), up);

    const bool hasArea = viewportSize[0] > 0 && viewportSize[1] > 0;
    if (hasArea) {
        const double aspect = double(viewportSize[0]) / double(viewportSize[1]);
        uniforms.projectionMatrix = VLMatrix::perspective(fieldOfView, float(aspect), nearPlane, farPlane);
        // Multiplied from the left because the tile acts on clip space, after the projection.
        if (tile)
            uniforms.projectionMatrix = tileMatrix(*tile) * uniforms.projectionMatrix;
    }

    uniforms.intercept = glm::vec4(xcept, ycept, zcept, 0.0f);
    uniforms.interceptBtm = glm::vec4(xceptBtm, yceptBtm, zceptBtm, 0.0f);
    uniforms.clutmode = uint8_t(uint64_t(clutmode) & 0xff);

    return hasArea && !eyeOnTarget && VLMatrix::isFinite(uniforms.modelMatrix) &&
           VLMatrix::isFinite(uniforms.viewMatrix) && VLMatrix::isFinite(uniforms.projectionMatrix);
}

std::string VLFrameState3D::textureProblem(int64_t maxSize) const
{
    if (int64_t(std::min<uint64_t>(std::max({width, height, depth}), INT64_MAX)) <= maxSize)
        return {};
    char text[192];
    std::snprintf(text, sizeof text,
                  "The volume of %" PRIu64 " x %" PRIu64 " x %" PRIu64
                  " samples cannot be shown in 3D: this GPU takes at most %" PRId64 " a side.",
                  width, height, depth, maxSize);
    return text;
}

uint64_t VLFrameState3D::volumeBytes() const
{
    if (!data || width == 0 || height == 0 || depth == 0)
        return 0;
    const uint64_t limit = std::numeric_limits<uint32_t>::max();
    if (width > limit || height > limit || depth > limit)
        return 0;
    uint64_t bytes = 0;
    // With each size within 32 bits, neither inner product can overflow; only the final one needs
    // the check. A buffer larger than the volume is accepted.
    if (__builtin_mul_overflow(width * height, depth * 2, &bytes) || bytes > data->size())
        return 0;
    return bytes;
}

double VLFrameState3D::stepMm() const
{
    double smallest = 0.0;
    // Skips axes without a usable spacing: 0.7, 0.7 and 1.25 mm give a step of 0.35 mm.
    for (double axis : {spacing.x, spacing.y, spacing.z})
        if (std::isfinite(axis) && axis > 0.0 && (smallest == 0.0 || axis < smallest))
            smallest = axis;
    return smallest > 0.0 ? smallest / 2.0 : 0.5;
}

float VLFrameState3D::stepOpacity(float alphaPerMm, double stepMm)
{
    const double alpha = std::clamp(double(alphaPerMm), 0.0, 1.0);
    // Light passing through multiplies from step to step. An opacity of 0.5 per millimetre becomes
    // about 0.293 over 0.5 mm, and two such steps let 0.707 x 0.707 = 0.5 through again.
    return float(1.0 - std::pow(1.0 - alpha, stepMm));
}

VLTransferFunction VLFrameState3D::windowedPreset() const
{
    // Works on a copy, so preset stays at its reference window and repeated window changes do not
    // add up in it.
    VLTransferFunction windowed = preset.windowed(double(wl), double(ww));
    windowed.blend = blend;
    windowed.shading.enabled = shading;
    return windowed;
}

void VLFrameState3D::takePreset(const VLTransferFunction &value)
{
    preset = value;
    blend = value.blend;
    shading = value.shading.enabled;
    // The window holds whole numbers, so a level of 40.5 becomes 41.
    wl = int64_t(std::llround(value.level));
    ww = int64_t(std::llround(value.width));
}

VLFrameState3D::TransferTable VLFrameState3D::transferTable(double step) const
{
    const VLTransferFunction windowed = windowedPreset();
    TransferTable table;
    bool first = true;
    // The first value replaces the default range 0 to 1, which would otherwise stretch a table
    // lying wholly outside it.
    auto widen = [&](double value) {
        table.low = first ? value : std::min(table.low, value);
        table.high = first ? value : std::max(table.high, value);
        first = false;
    };
    for (const VLColourPoint &point : windowed.colours)
        widen(point.value);
    for (const VLOpacityPoint &point : windowed.opacities)
        widen(point.value);
    // A single point (or none) still needs a table of some width.
    if (!(table.high > table.low))
        table.high = table.low + 1.0;
    table.entries = windowed.table(table.low, table.high, transferEntries);
    // The preset's opacity is per millimetre; the table's is per step.
    for (glm::vec4 &entry : table.entries)
        entry.a = stepOpacity(entry.a, step);
    return table;
}

void VLFrameState3D::interactiveFrameTook(double milliseconds)
{
    if (!(milliseconds > 0.0) || !(targetFrameMs > 0.0))
        return;
    // The time grows with the pixel count, the square of the side's fraction;
    // the change per frame is limited so one slow frame does not swing it. It
    // aims a little under the target, so that frames' spread and the work
    // around the measured part still keep the frame within it.
    const double aim = 0.85 * targetFrameMs;
    // With a 50 ms target the aim is 42.5 ms. A frame of 85 ms gives a factor of about 0.707,
    // taking a scale of 0.5 to 0.354; one of 200 ms would give 0.46 and is held at 0.7.
    const double factor = std::clamp(std::sqrt(aim / milliseconds), 0.7, 1.3);
    interactiveScale = std::clamp(interactiveScale * factor, minimumInteractiveScale, 1.0);
}

std::array<uint32_t, 2> VLFrameState3D::interactiveSize() const
{
    auto reduced = [this](uint32_t side) {
        // At least 1, so that a small or empty side does not round to a size of zero.
        return std::max<uint32_t>(1, uint32_t(std::lround(double(side) * interactiveScale)));
    };
    return {reduced(viewportSize[0]), reduced(viewportSize[1])};
}
