#pragma once

// Everything the 2D slice renderer keeps and works out per frame, without any
// GPU object: the current volume, the selected slice, window level and width,
// the photometric code and the scale that gives the slice its physical
// proportions. The renderer adds the GPU work and the change notifications.
//
// Zoom and pan: at zoom 1 with no pan the slice is fitted to the drawable as
// it always was. zoom multiplies the magnification about the drawable's
// centre; pan moves the picture, in millimetres of the slice along its x
// (right on screen) and y (down on screen). Every new volume starts fitted.
//
// Pixels here are drawable pixels from the top-left corner, y down, pixel
// (0,0)'s centre at (0.5, 0.5); a continuous voxel index has voxel i's centre
// at i.

#include "VLData.h"
#include "VLMouseDeltas.h"
#include "VLPaneMapping.h"
#include "VLShaderTypes.h"
#include "VLWindowValues.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The bytes of one slice as the GPU takes them.
struct VLSliceBytes {
    const uint8_t *bytes = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerRow = 0;
    bool colour = false; // blue, green, red, alpha bytes instead of 16-bit samples
};

class VLFrameState2D {
public:
    static constexpr int64_t defaultLevel = 738;
    static constexpr int64_t defaultWidth = 1384;

    // Photometric codes handed to the shader.
    static constexpr int32_t photometricRGB = 0;
    static constexpr int32_t photometricMonochrome1 = 1;
    static constexpr int32_t photometricOther = 2;

    // Starts on the given volume, or on the sample volume when none is given,
    // at slice 0 with level 738, width 1384 and code 2.
    explicit VLFrameState2D(std::shared_ptr<const VLData> initial = nullptr);

    // Size of the drawable in pixels, each truncated to an unsigned integer.
    void drawableSizeWillChange(double width, double height);
    // One drawable dimension in whole pixels: truncated, 0 for anything not
    // positive, saturated at the largest 32-bit value.
    static uint32_t drawablePixels(double size);

    // Makes a volume current, complete and never written again: slice 0,
    // fitted, at the window given (level, width and photometric code). The
    // volume that was current is never written: whoever still holds it keeps
    // reading it as it was. An RGB series's volume holds four bytes (blue,
    // green, red, alpha) per voxel; every other volume two.
    void show(std::shared_ptr<const VLData> volume, const VLWindowValues &window);

    // The slice selectedZ; nothing when it lies outside the volume or the
    // buffer does not hold all of it. While an override stands at selectedZ,
    // its bytes instead.
    std::optional<VLSliceBytes> selectedSlice() const;
    // Window width and level after the left-drag movement one frame consumes:
    // the width follows x, the level follows y against the screen's downward y.
    static int64_t widthAfter(int64_t ww, const VLMouseDeltas &deltas);
    static int64_t levelAfter(int64_t wl, const VLMouseDeltas &deltas);
    // wlww and scale from the current fields.
    void updateShaderValues();
    // Why the selected slice cannot become a texture of at most maxSize
    // pixels a side (the GL implementation's limit); empty when it can.
    std::string textureProblem(int64_t maxSize) const;
    // Whether a frame can be drawn: a slice in range, a drawable of non-zero
    // size and finite proportions.
    bool canDraw() const;

    // Where a quad corner lands in clip space: the slice centred, as large as
    // the drawable allows with its physical proportions kept, then zoomed and
    // panned.
    glm::vec2 clipPosition(const Vertex2D &vertex) const;

    // The smallest and largest zoom: beyond them the picture is a dot or one
    // voxel fills far more than the screen.
    static constexpr double minimumZoom = 1.0 / 16.0;
    static constexpr double maximumZoom = 256.0;
    // Multiplies the zoom by factor (within the limits above), keeping the
    // point under pixel where it is. Nothing happens for a factor that is not
    // finite and positive, or while nothing can be drawn.
    void zoomAbout(const glm::dvec2 &pixel, double factor);
    // Moves the picture by a movement in drawable pixels.
    void panBy(const glm::dvec2 &pixels);
    // Zoom 1, no pan: the slice fitted as when it was opened.
    void fit();
    // Drawable pixels per millimetre of the slice at the current zoom; 0
    // while the drawable or the slice is empty.
    double pixelsPerMillimetre() const;
    // The continuous voxel index (x, y, selectedZ) under a pixel, and back.
    glm::dvec3 indexFromPixel(const glm::dvec2 &pixel) const;
    glm::dvec2 pixelFromIndex(const glm::dvec3 &index) const;
    // The shader's zoom and pan: zoom, then the pan in quad units (x right, y up).
    glm::vec3 zoomPan() const;
    // The single view as a pane of the multi-planar tools: the volume's own
    // x, y and z axes as right, down and normal, centred on the middle of
    // slice selectedZ, with this zoom, pan and drawable size. Its pan is the
    // negative of ours: there it is where the viewport's middle lies.
    VLPaneMapping paneMapping() const;
    // The grey (0 … 1) a sample is shown with: black at or below level −
    // width/2, white at or above level + width/2, linear between; inverted for
    // MONOCHROME1.
    static float grey(int32_t sample, int32_t level, int32_t width, int32_t photometric);

    // The low 32 bits, as the shader receives level and width.
    static int32_t low32(int64_t value);

    glm::dvec3 spacing{0.0}; // millimetres between voxel centres along x, y and z
    uint64_t width = 0, height = 0, depth = 0;
    std::array<uint32_t, 2> viewportSize{0, 0};
    std::array<int32_t, 2> wlww{0, 0};
    glm::vec4 scale{0.0f};
    int32_t selectedZ = 0;
    int32_t photointerpret = photometricOther;
    // Immutable once shared: a new volume replaces it, nothing writes into it.
    std::shared_ptr<const VLData> vldata;
    VLBuffer data;
    int64_t wl = 0, ww = 0;
    // Set when the current series holds four bytes per pixel (an RGB series);
    // NRRD volumes and grey series hold two.
    bool colourSamples = false;
    double zoom = 1.0;
    glm::dvec2 pan{0.0}; // millimetres along the slice's x and y

    // One slice of another volume of the same stack, shown in place of slice z
    // of the current one: a film of the volumes reads only the slice on view.
    // Its bytes have the current volume's width, height, sample size and
    // value map; show() drops it.
    struct SliceOverride {
        int32_t z = 0;
        VLBuffer bytes;
    };
    std::optional<SliceOverride> sliceOverride;

private:
    void takeGeometry(const VLData &volume);
    static bool holdsFourBytesPerVoxel(const VLData &volume);
    // The slice's extent in millimetres along x and y.
    glm::dvec2 sliceExtent() const;
    glm::dvec2 drawableCentre() const;
};
