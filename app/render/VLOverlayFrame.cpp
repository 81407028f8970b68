/*
 * Turns the overlay settings and one pane's mapping into plain numbers for drawing: matrices, a
 * window, a colour table and line ends. The fused stack takes two steps, fusion() first and then
 * fusedImageSize(), which reads the matrix fusion() put in the draw. segmentTable() and
 * contourLines() share segmentDisplay() and colourOf(), so labels and contours follow the same
 * rules for visibility and colour. No state is kept between calls.
 */
#include "VLOverlayFrame.h"

#include "VLFusionColours.h"
#include "VLOverlayPlacement.h"
#include "VLVolumeFrame.h"

#include <algorithm>
#include <cmath>

namespace {

// The reader's colour; the palette's for a segment that came without one.
std::array<uint8_t, 3> colourOf(const VLSegment &segment)
{
    // Black counts as a missing colour unless the file gave it, so a segment stored as black stays
    // black.
    if (segment.colourFromFile || segment.colour != std::array<uint8_t, 3>{0, 0, 0})
        return segment.colour;
    const VLFusionColours::Rgba c = VLFusionColours::labelColour(segment.value);
    return {c[0], c[1], c[2]};
}

} // namespace

std::optional<VLFusionDraw> VLOverlayFrame::fusion(const VLFusion &fusion, const VLPaneMapping &pane)
{
    // The negated comparison turns away a NaN opacity as well as zero and below.
    if (!fusion.volume || !fusion.visible || !(fusion.opacity > 0.0f))
        return std::nullopt;
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(*fusion.volume);
    if (!frame.valid() || !pane.usable())
        return std::nullopt;
    VLFusionDraw draw;
    draw.textureFromPane = VLOverlayPlacement::textureFromPane(pane, frame);
    const VLValueMap map = fusion.volume->valueMap().isUsable() ? fusion.volume->valueMap() : VLValueMap{};
    // The window is given in the stack's units; the texture holds stored / 32767.
    const double width = std::isfinite(fusion.width) && fusion.width > 0.0 ? fusion.width : 1.0;
    // The window's ends go from value to stored to texture units. Where stored equals value, level
    // 50 and width 100 give low 0, high 100 / 32767 and a gain of 327.67.
    const double low = map.stored(fusion.level - width * 0.5) / 32767.0;
    const double high = map.stored(fusion.level + width * 0.5) / 32767.0;
    draw.windowLow = float(low);
    // Ends that coincide get a huge but finite gain, in effect a step at low. An infinite gain
    // would turn a sample exactly at low into NaN (zero times infinity).
    draw.windowGain = high != low ? float(1.0 / (high - low)) : 3.0e38f;
    // A sample is stored / 32767, so the slope has to carry the 32767 back in.
    draw.valueSlope = float(map.slope * 32767.0);
    draw.valueIntercept = float(map.intercept);
    draw.opacity = std::clamp(fusion.opacity, 0.0f, 1.0f);
    draw.tableRow = VLFusionColours::row(fusion.lut);
    draw.labels = fusion.lut == VLFusionLut::Labels;
    return draw;
}

glm::ivec2 VLOverlayFrame::fusedImageSize(const VLFusionDraw &draw, const glm::u64vec3 &voxels, int width,
                                          int height)
{
    auto texels = [&](int column, int pixels) {
        // A column of the matrix is the texture step per clip unit; the pane
        // spans two. Summing the axes counts every voxel boundary an oblique
        // pane crosses, so no axis is sampled below its density.
        const glm::vec3 step = glm::vec3(draw.textureFromPane[column]) * glm::vec3(voxels) * 2.0f;
        // A column of (0.25, 0, 0) over 100 voxels in x crosses 0.25 × 100 × 2 = 50 voxels, so a
        // 400 pixel pane needs only 50 texels.
        const float crossed = std::abs(step.x) + std::abs(step.y) + std::abs(step.z);
        // Shaved slightly before rounding up, so that float noise such as 50.0001 gives 50 and not
        // 51.
        const float wanted = std::ceil(crossed * (1.0f - 1.0e-5f));
        // A NaN also fails the comparison and falls back to the pane's own pixels; the lower limit
        // of 1 keeps the image from being empty.
        return !(wanted < float(pixels)) ? pixels : std::max(int(wanted), 1);
    };
    return {texels(0, width), texels(1, height)};
}

VLLabelDraw VLOverlayFrame::labels(const VLLabelVolume &labels, const VLPaneMapping &pane, int width, int height)
{
    VLLabelDraw draw;
    const VLVolumeFrame frame = labels.labels() ? VLVolumeFrame::forVolume(*labels.labels()) : VLVolumeFrame{};
    draw.textureFromPane = VLOverlayPlacement::textureFromPane(pane, frame);
    draw.perPixelX = VLOverlayPlacement::texturePerPixel(draw.textureFromPane, width, 0);
    draw.perPixelY = VLOverlayPlacement::texturePerPixel(draw.textureFromPane, height, 1);
    draw.size = glm::vec3(frame.size);
    return draw;
}

VLSegmentDisplay VLOverlayFrame::segmentDisplay(const VLOverlayDisplay &display, uint32_t value)
{
    const auto found = display.segments.find(value);
    return found != display.segments.end() ? found->second : VLSegmentDisplay{};
}

std::vector<uint8_t> VLOverlayFrame::segmentTable(const VLLabelVolume &labels, const VLOverlayDisplay &display,
                                                  uint32_t &rows)
{
    // Values above 65535 are passed over here and in the filling loop alike, so the size found
    // covers each entry written. A highest value of 300 gives 2 rows, 512 entries; no segments
    // still give one row.
    uint32_t highest = 0;
    for (const VLSegment &segment : labels.segments())
        if (segment.value <= 65535)
            highest = std::max(highest, segment.value);
    rows = highest / 256 + 1;
    std::vector<uint8_t> table(size_t(rows) * 256 * 4, 0);
    for (const VLSegment &segment : labels.segments()) {
        if (segment.value == 0 || segment.value > 65535)
            continue;
        const VLSegmentDisplay shown = segmentDisplay(display, segment.value);
        if (!shown.visible)
            continue;
        uint8_t *entry = table.data() + size_t(segment.value) * 4;
        const std::array<uint8_t, 3> colour = colourOf(segment);
        std::copy(colour.begin(), colour.end(), entry);
        // Alpha 0 is kept for labels not drawn, so a visible label with opacity 0 gets 1. Opacity
        // 0.5 gives 128 and 1 gives 255.
        entry[3] = uint8_t(1 + std::lround(std::clamp(shown.opacity, 0.0f, 1.0f) * 254.0f));
    }
    return table;
}

std::vector<VLLineVertex> VLOverlayFrame::contourLines(const VLContourCut &cut, const VLContourSet &set,
                                                       const VLOverlayDisplay &display, const VLPaneMapping &pane)
{
    std::vector<VLLineVertex> lines;
    if (!pane.usable())
        return lines;
    const double halfThickness = pane.frame.stepAlong(pane.normal) * 0.5;
    auto clip = [&](const glm::dvec3 &patient) {
        const glm::dvec2 pixel = pane.pixelFromPatient(patient);
        // Pixels count down from the top while clip y runs up, hence the flipped sign: in a 400 ×
        // 400 viewport, pixel (100, 100) becomes (-0.5, 0.5).
        return glm::vec2(float(pixel.x / pane.viewport.x * 2.0 - 1.0), float(1.0 - pixel.y / pane.viewport.y * 2.0));
    };
    // A dot is drawn as a short line of about two pixels.
    const float dot = float(2.0 / std::max(1.0, pane.viewport.x));
    for (const VLContourCut::Segment &segment : cut.cut(pane.centre, pane.normal, halfThickness)) {
        // Guards the index into rois, since the cut and the set arrive as separate arguments.
        if (segment.roi >= set.rois.size())
            continue;
        const VLSegment &roi = set.rois[segment.roi].segment;
        if (!segmentDisplay(display, roi.value).visible)
            continue;
        glm::vec2 a = clip(segment.from), b = clip(segment.to);
        if (a == b)
            b.x += dot;
        const std::array<uint8_t, 3> colour = colourOf(roi);
        const float r = colour[0] / 255.0f, g = colour[1] / 255.0f, bl = colour[2] / 255.0f;
        lines.push_back({a.x, a.y, r, g, bl, 1.0f});
        lines.push_back({b.x, b.y, r, g, bl, 1.0f});
    }
    return lines;
}
