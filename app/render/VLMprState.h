#pragma once

// The state of a multi-planar view, without any GPU object: the volume, the
// crosshair centre shared by the three planes, each pane's plane, zoom, pan
// and slab, and what a pointer on a pane would grab.
//
// Planes follow patient space when the volume has patient orientation
// (radiological convention: axial right = L, down = P; coronal right = L,
// down = I; sagittal right = P, down = I) and the volume's index axes when it
// has none (axial x/y, coronal x/z, sagittal y/z, down along growing index).
// Tilting (oblique) turns the two other planes about one pane's normal
// through the crosshair centre; reset brings back the orthogonal planes.
//
// A volume of one slice has only its own plane (the axial one for an axial
// stack or a volume without orientation): the other two panes are disabled
// (paneEnabled false, with a note). So are all three for a volume that
// cannot be placed (no voxels, spacing zero or not finite).
//
// The crosshair stays inside the volume: a move that would leave it stops at
// the volume's edge, and a step stops at the last voxel.

#include "VLData.h"
#include "VLPaneDraw.h"
#include "VLPaneMapping.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>

enum class VLPlane : int { axial = 0, coronal = 1, sagittal = 2 };

// What a press on a pane grabs.
enum class VLCrosshairPart {
    none,
    centre,         // both lines: moves the two other planes
    horizontalLine, // the line drawn along the pane's right: moves that plane only
    verticalLine,   // the line drawn along the pane's down
    rotationHandle, // an end handle: tilts the two other planes
};

struct VLSlab {
    double millimetres = 0.0; // 0: thin
    VLSlabMode mode = VLSlabMode::maximum;
};

class VLMprState {
public:
    // Pixels from a line or handle that still grab it.
    static constexpr double grabDistance = 6.0;
    // Handles sit on each line, this fraction of the way from the centre to
    // the pane's edge, at both ends.
    static constexpr double handleFraction = 0.8;

    // Takes the volume and resets everything: crosshair at the volume
    // centre, orthogonal planes, zoom 1, no pan, thin slabs.
    void setVolume(std::shared_ptr<const VLData> volume);
    const std::shared_ptr<const VLData> &volume() const { return volume_; }
    const VLVolumeFrame &frame() const { return frame_; }

    void setViewport(VLPlane pane, glm::dvec2 size);
    bool paneEnabled(VLPlane pane) const;
    // Why a disabled pane shows nothing ("one slice: no coronal plane").
    std::string paneNote(VLPlane pane) const;

    // The mapping of a pane: its plane through the crosshair centre, zoom, pan.
    const VLPaneMapping &mapping(VLPlane pane) const { return panes_[index(pane)]; }
    VLPaneDraw draw(VLPlane pane) const;

    glm::dvec3 crosshair() const { return crosshair_; }
    // Moves the crosshair centre to the point under a pane's pixel (the
    // pane's own plane stays).
    void moveCrosshairTo(VLPlane pane, glm::dvec2 pixel);
    // Moves only the plane drawn as this line to pass through the pixel.
    void moveLineTo(VLPlane pane, VLCrosshairPart line, glm::dvec2 pixel);
    // Steps a pane's plane along its normal by whole voxels (stepAlong).
    void step(VLPlane pane, int voxels);
    // Tilts the two other planes about the pane's normal through the centre
    // by the angle (radians) that takes `from` to `to` around the centre.
    void rotate(VLPlane pane, glm::dvec2 from, glm::dvec2 to);
    void rotateBy(VLPlane pane, double radians);
    // The orthogonal planes again; crosshair, zoom and pan stay.
    void resetOrientation();
    bool oblique() const;

    void zoomAbout(VLPlane pane, glm::dvec2 pixel, double factor);
    void panBy(VLPlane pane, glm::dvec2 pixels);
    void fit(VLPlane pane);
    void fitAll();

    const VLSlab &slab(VLPlane pane) const { return slabs_[index(pane)]; }
    void setSlab(VLPlane pane, VLSlab slab);
    void setSlabAll(VLSlab slab);

    // What a press at the pixel would grab.
    VLCrosshairPart hitTest(VLPlane pane, glm::dvec2 pixel) const;
    // Where the crosshair lines of a pane run: the centre's pixel and the
    // unit screen directions of the two lines (the other planes' traces).
    struct Lines {
        glm::dvec2 centre{0.0};
        glm::dvec2 horizontal{1, 0}; // trace of the plane whose normal is most vertical on screen
        glm::dvec2 vertical{0, 1};
        VLPlane horizontalPlane = VLPlane::coronal;
        VLPlane verticalPlane = VLPlane::sagittal;
        // The rotation handles: horizontal line forwards and backwards, then
        // the vertical line; only the first handleCount are on the pane.
        std::array<glm::dvec2, 4> handles{};
        size_t handleCount = 0;
    };
    Lines lines(VLPlane pane) const;

    // The stored slice (z index) nearest the crosshair, for the slider and
    // its "n/N" label, clamped to the volume; and moving the crosshair along
    // the volume's z axis to a slice.
    int64_t sliceIndex() const;
    void setSliceIndex(int64_t z);

    static size_t index(VLPlane pane) { return static_cast<size_t>(pane); }

private:
    void placePlanes();
    void moveCrosshair(const glm::dvec3 &to);
    // Enabled and with pixels: pixel positions mean something.
    bool paneReady(VLPlane pane) const;
    VLPlane otherPlane(VLPlane pane, size_t which) const;

    std::shared_ptr<const VLData> volume_;
    VLVolumeFrame frame_;
    glm::dvec3 crosshair_{0.0};
    std::array<VLPaneMapping, 3> panes_{};
    std::array<VLSlab, 3> slabs_{};
};
