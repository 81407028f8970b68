/*
 * Turns the current volume, slice, window, zoom and pan into what one frame needs, and maps
 * between drawable pixels and voxel indices. show() swaps the volume and resets the view but keeps
 * the drawable size. updateShaderValues() has to run after a change of volume or window and before
 * canDraw() or clipPosition(), which read the scale it stores. The pixel mappings share
 * pixelsPerMillimetre() and measure from the drawable's centre, so that picking, zooming and
 * panning agree.
 */
#include "VLFrameState2D.h"


#include <glm/gtc/matrix_access.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cmath>
#include <limits>

VLFrameState2D::VLFrameState2D(std::shared_ptr<const VLData> initial)
{
    vldata = initial ? std::move(initial) : VLData::initWithBundle();
    data = vldata->data();
    wl = defaultLevel;
    ww = defaultWidth;
    takeGeometry(*vldata);
    selectedZ = 0;
    photointerpret = photometricOther;
}

void VLFrameState2D::takeGeometry(const VLData &volume)
{
    width = volume.width();
    height = volume.height();
    depth = volume.depth();
    spacing = {volume.cellspaceX(), volume.cellspaceY(), volume.cellspaceZ()};
    fit();
}

void VLFrameState2D::drawableSizeWillChange(double w, double h)
{
    viewportSize = {drawablePixels(w), drawablePixels(h)};
}

uint32_t VLFrameState2D::drawablePixels(double size)
{
    // The negated test also sends NaN to 0, since NaN fails every comparison. The upper test is
    // needed because casting a double beyond the 32-bit range is undefined.
    if (!(size > 0))
        return 0;
    return size >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : uint32_t(size);
}

void VLFrameState2D::show(std::shared_ptr<const VLData> volume, const VLWindowValues &window)
{
    // The volume must not be null, as it is dereferenced just below. After the move only vldata
    // may be read.
    vldata = std::move(volume);
    sliceOverride.reset();
    takeGeometry(*vldata);
    selectedZ = 0;
    wl = window.wl;
    ww = window.ww;
    photointerpret = window.photointerpret;
    data = vldata->data();
    // Relies on the photometric code and volume set above. The RGB code alone is not enough:
    // unless the byte count matches too, slices are read as 16-bit samples.
    colourSamples = photointerpret == photometricRGB && holdsFourBytesPerVoxel(*vldata);
}

// Divided step by step, so that no product of the sizes can overflow.
bool VLFrameState2D::holdsFourBytesPerVoxel(const VLData &volume)
{
    const uint64_t bytes = volume.data() ? volume.data()->size() : 0;
    if (volume.width() == 0 || volume.height() == 0 || volume.depth() == 0 || bytes % 4 != 0)
        return false;
    // For 512 x 512 x 10 voxels, 10485760 bytes give 2621440 voxels, then 5120 rows, then 10
    // slices. The remainder tests keep a rounded-down division from matching by chance.
    const uint64_t voxels = bytes / 4;
    if (voxels % volume.width() != 0 || (voxels / volume.width()) % volume.height() != 0)
        return false;
    return voxels / volume.width() / volume.height() == volume.depth();
}

// The result points into the override's or the volume's buffer without keeping it alive, so it
// must not outlast that buffer.
std::optional<VLSliceBytes> VLFrameState2D::selectedSlice() const
{
    if (!data || selectedZ < 0 || uint64_t(selectedZ) >= depth || width == 0 || height == 0)
        return std::nullopt;
    // Caps each side at 1073741823, so that four bytes a pixel still leave bytesPerRow within 32
    // bits.
    const uint64_t limit = std::numeric_limits<uint32_t>::max() / 4;
    if (width > limit || height > limit)
        return std::nullopt;
    const uint64_t bytesPerPixel = colourSamples ? 4 : 2;
    const uint64_t sliceBytes = width * height * bytesPerPixel; // < 2^62 after the check above
    // Bytes of another size than the volume's slices are never drawn: the
    // volume's own slice stays.
    if (sliceOverride && sliceOverride->z == selectedZ && sliceOverride->bytes &&
        sliceOverride->bytes->size() == sliceBytes)
        return VLSliceBytes{sliceOverride->bytes->data(), uint32_t(width), uint32_t(height),
                            uint32_t(width * bytesPerPixel), colourSamples};
    // Dividing back below reveals a product that wrapped past 64 bits. At 512 x 512 and two bytes
    // a pixel a slice takes 524288 bytes, so slice 3 starts at 1572864.
    const uint64_t start = uint64_t(selectedZ) * sliceBytes;
    if (start / sliceBytes != uint64_t(selectedZ) || start + sliceBytes > data->size())
        return std::nullopt;
    return VLSliceBytes{data->data() + start, uint32_t(width), uint32_t(height), uint32_t(width * bytesPerPixel),
                        colourSamples};
}

int64_t VLFrameState2D::widthAfter(int64_t ww, const VLMouseDeltas &deltas)
{
    // No clamp: wraps like the machine's integers instead of overflowing.
    return int64_t(uint64_t(ww) + uint64_t(deltas.dragX));
}

int64_t VLFrameState2D::levelAfter(int64_t wl, const VLMouseDeltas &deltas)
{
    return int64_t(uint64_t(wl) - uint64_t(deltas.dragY));
}

void VLFrameState2D::updateShaderValues()
{
    wlww = {low32(wl), low32(ww)};
    const float ex = float(spacing.x * double(width));
    const float ey = float(spacing.y * double(height));
    const float ez = float(spacing.z * double(depth));
    // The longest side becomes 1: 400 x 400 x 200 mm gives 1, 1, 0.5. A volume without extent
    // divides 0 by 0, and canDraw() rejects the NaN.
    const float m = std::max({ex, ey, ez});
    scale = glm::vec4(ex / m, ey / m, ez / m, 0.0f);
}

std::string VLFrameState2D::textureProblem(int64_t maxSize) const
{
    // Capped before the cast, since a size above INT64_MAX would turn negative and pass as small
    // enough.
    if (int64_t(std::min<uint64_t>(std::max(width, height), INT64_MAX)) <= maxSize)
        return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  "The slice of %" PRIu64 " x %" PRIu64 " pixels cannot be shown: this GPU draws at most %" PRId64
                  " pixels a side.",
                  width, height, maxSize);
    return text;
}

bool VLFrameState2D::canDraw() const
{
    return viewportSize[0] > 0 && viewportSize[1] > 0 && std::isfinite(scale.x) && std::isfinite(scale.y) &&
           scale.x > 0 && scale.y > 0 && selectedSlice().has_value();
}

glm::vec2 VLFrameState2D::clipPosition(const Vertex2D &vertex) const
{
    // Mirrors vertexShader2D.
    const glm::vec2 viewport{float(viewportSize[0]), float(viewportSize[1])};
    const glm::vec2 extent = glm::vec2(scale.x, scale.y) * 1024.0f;
    // The tighter side decides the fit. With scale 1 and an 800 x 800 drawable, fit is 800 / 1024,
    // so a corner at 512 lands 400 pixels from the centre, which is 1 in clip space. Pan is added
    // before zoom multiplies, so it grows with the picture.
    const float fit = std::min(viewport.x / extent.x, viewport.y / extent.y);
    const glm::vec3 zp = zoomPan();
    const glm::vec2 position = glm::vec2(vertex.x, vertex.y) + glm::vec2(zp.y, zp.z);
    return position * glm::vec2(scale.x, scale.y) * fit * zp.x / (viewport * 0.5f);
}

glm::dvec2 VLFrameState2D::sliceExtent() const
{
    return {spacing.x * double(width), spacing.y * double(height)};
}

glm::dvec2 VLFrameState2D::drawableCentre() const
{
    return glm::dvec2(viewportSize[0], viewportSize[1]) * 0.5;
}

double VLFrameState2D::pixelsPerMillimetre() const
{
    const glm::dvec2 extent = sliceExtent();
    if (!(extent.x > 0 && extent.y > 0) || viewportSize[0] == 0 || viewportSize[1] == 0)
        return 0;
    // An 800 x 600 drawable and a 400 x 400 mm slice allow 2 and 1.5 pixels per millimetre; the
    // smaller one shows the whole slice.
    const double fitted = std::min(double(viewportSize[0]) / extent.x, double(viewportSize[1]) / extent.y);
    return std::isfinite(fitted) ? fitted * zoom : 0;
}

glm::vec3 VLFrameState2D::zoomPan() const
{
    const glm::dvec2 extent = sliceExtent();
    if (!(extent.x > 0 && extent.y > 0))
        return {float(zoom), 0.0f, 0.0f};
    // The quad spans 1024 units across the slice; its y grows upwards.
    return {float(zoom), float(pan.x / extent.x * 1024.0), float(-pan.y / extent.y * 1024.0)};
}

glm::dvec3 VLFrameState2D::indexFromPixel(const glm::dvec2 &pixel) const
{
    const double ppm = pixelsPerMillimetre();
    if (ppm <= 0)
        return {0.0, 0.0, double(selectedZ)};
    // Millimetres from the slice's centre, then from its top-left corner.
    const glm::dvec2 fromCentre = (pixel - drawableCentre()) / ppm - pan;
    const glm::dvec2 fromCorner = fromCentre + sliceExtent() * 0.5;
    // The half accounts for voxel centres: at 2 mm spacing, voxel 0's centre lies 1 mm from the
    // corner, and 1 / 2 - 0.5 gives index 0.
    return {fromCorner.x / spacing.x - 0.5, fromCorner.y / spacing.y - 0.5, double(selectedZ)};
}

glm::dvec2 VLFrameState2D::pixelFromIndex(const glm::dvec3 &index) const
{
    const glm::dvec2 fromCorner{(index.x + 0.5) * spacing.x, (index.y + 0.5) * spacing.y};
    const glm::dvec2 fromCentre = fromCorner - sliceExtent() * 0.5;
    return drawableCentre() + (fromCentre + pan) * pixelsPerMillimetre();
}

void VLFrameState2D::zoomAbout(const glm::dvec2 &pixel, double factor)
{
    const double ppm = pixelsPerMillimetre();
    if (!(factor > 0) || !std::isfinite(factor) || ppm <= 0)
        return;
    // The slice point under the pixel, in millimetres from the slice's centre.
    const glm::dvec2 held = (pixel - drawableCentre()) / ppm - pan;
    const double zoomed = std::clamp(zoom * factor, minimumZoom, maximumZoom);
    // Uses the clamped zoom, so at a limit the pan does not drift. Example: at 2 pixels per
    // millimetre without pan, a pixel 100 right of the centre holds the point at 50 mm; doubling
    // the zoom puts it at 25 mm, so pan becomes -25.
    const double newPpm = ppm / zoom * zoomed;
    zoom = zoomed;
    pan = (pixel - drawableCentre()) / newPpm - held;
}

void VLFrameState2D::panBy(const glm::dvec2 &pixels)
{
    const double ppm = pixelsPerMillimetre();
    if (ppm > 0 && std::isfinite(pixels.x) && std::isfinite(pixels.y))
        pan += pixels / ppm;
}

void VLFrameState2D::fit()
{
    zoom = 1.0;
    pan = glm::dvec2(0.0);
}

VLPaneMapping VLFrameState2D::paneMapping() const
{
    VLPaneMapping mapping;
    if (vldata)
        mapping.frame = VLVolumeFrame::forVolume(*vldata);
    mapping.right = glm::column(mapping.frame.axes, 0);
    mapping.down = glm::column(mapping.frame.axes, 1);
    mapping.normal = glm::column(mapping.frame.axes, 2);
    const glm::dvec3 middle{(double(width) - 1.0) * 0.5, (double(height) - 1.0) * 0.5, double(selectedZ)};
    mapping.centre = mapping.frame.patientFromIndex(middle);
    mapping.zoom = zoom;
    // The mapping's pan places the viewport's middle on the slice, the
    // opposite of moving the picture.
    mapping.pan = -pan;
    mapping.viewport = glm::dvec2(viewportSize[0], viewportSize[1]);
    return mapping;
}

float VLFrameState2D::grey(int32_t sample, int32_t level, int32_t width, int32_t photometric)
{
    // Mirrors fragmentShader2D.
    float g;
    // A window without width would divide by zero below, so it becomes a hard threshold at the
    // level.
    if (width <= 0) {
        g = float(sample) > float(level) ? 1.0f : 0.0f;
    } else {
        // With level 738 and width 1384, low is 46: sample 46 gives 0, 738 gives 0.5 and 1430
        // gives 1.
        const float low = float(level) - float(width) * 0.5f;
        g = std::clamp((float(sample) - low) / float(width), 0.0f, 1.0f);
    }
    return photometric == photometricMonochrome1 ? 1.0f - g : g;
}

int32_t VLFrameState2D::low32(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}
