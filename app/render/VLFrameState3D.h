#pragma once

// Everything the 3D volume renderer keeps and works out per frame, without
// any GPU object: the volume, the camera (rotation and zoom), the cut values,
// window level and width, the colour table and the uniforms record.
//
// The camera orbits the centre of a unit cube that is scaled to the volume's
// physical proportions: it sits at distance 2 − zoom and turns with the
// rotation R = P · Rot(zrot, z) · Rot(xrot, x) · Rot(yrot, y), where P is the
// pose chosen among the patient views (identity until one is chosen; a pose
// may also flip the cube's z so that left-handed axes show the patient
// unmirrored).

#include "VLData.h"
#include "VLMouseDeltas.h"
#include "VLPatientViews.h"
#include "VLShaderTypes.h"
#include "VLTransferFunction.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLFrameState3D {
public:
    static constexpr int64_t initialLevel = 738;
    static constexpr int64_t initialWidth = 1384;
    static constexpr int64_t volumeLevel = -10;
    static constexpr int64_t volumeWidth = 1300;
    static constexpr float fieldOfView = 0.785f;
    static constexpr float nearPlane = 0.1f;
    static constexpr float farPlane = 10.0f;

    // Starts on the given volume, or on the sample volume when none is given,
    // unrotated, zoom 0, nothing cut away, table 0, level 738, width 1384.
    explicit VLFrameState3D(std::shared_ptr<const VLData> initial = nullptr);

    void drawableSizeWillChange(double width, double height);

    // Takes the volume's size, spacing and buffer (shared) and resets the view:
    // no pose, no rotation, zoom 0, no cut, table 0, level −10, width 1300. vdata stays.
    void updateVolumeDataWithVLData(const VLData &volume);

    // Width and level after the right-drag movement one frame consumes (twice
    // the movement).
    static int64_t widthAfter(int64_t ww, const VLMouseDeltas &deltas);
    static int64_t levelAfter(int64_t wl, const VLMouseDeltas &deltas);
    // The camera's turn R (the pose's, then the user's own).
    glm::mat4 cameraRotation() const;
    // Rotation from the left drag and zoom from the wheel, one frame's worth.
    void applyMotion(const VLMouseDeltas &deltas);
    // The tile's share of the whole picture's clip space, as tileMatrix
    // makes it; identity for the whole picture.
    static glm::mat4 tileMatrix(const glm::vec4 &tile);
    // wlww, the three matrices, the camera, the cuts and the table byte.
    // Returns false when this frame has no picture: a drawable without area,
    // the eye on the cube's centre, or matrices that are not finite.
    bool updateUniforms();

    // Why the volume cannot become a 3D texture of at most maxSize samples a
    // side (the GL implementation's limit); empty when it can.
    std::string textureProblem(int64_t maxSize) const;
    // Bytes of a whole volume, width × height × depth × 2; 0 when the buffer
    // holds fewer or a size is 0.
    uint64_t volumeBytes() const;

    // The ray's step in millimetres: half the smallest voxel spacing, so that
    // a structure one voxel thin is always sampled (two samples a voxel along
    // the finest axis). A volume without a positive spacing steps 0.5 mm.
    double stepMm() const;
    // Opacity over one step of stepMm from opacity per millimetre:
    // 1 − (1 − α)^stepMm, so a preset looks the same at every step.
    static float stepOpacity(float alphaPerMm, double stepMm);

    // The current preset at the current window (wl, ww), with the window's
    // blend mode and shading.
    VLTransferFunction windowedPreset() const;
    // Takes a preset at its reference window: the window becomes that one,
    // the blend mode and shading the preset's.
    void takePreset(const VLTransferFunction &value);

    // The lookup table the shader samples: rgb and opacity per step of
    // stepMm, evenly over low … high (the windowed preset's points; beyond
    // them the ends hold). Entries are transferEntries.
    struct TransferTable {
        std::vector<glm::vec4> entries;
        double low = 0.0, high = 1.0;
    };
    static constexpr int transferEntries = 1024;
    TransferTable transferTable(double step) const;

    // Interactive mode: while the user drags, frames are drawn at a fraction
    // of the drawable's size (interactiveScale a side) and with a coarser step;
    // each such frame's time moves the fraction towards the target frame time.
    static constexpr double interactiveStepFactor = 2.0;
    static constexpr double minimumInteractiveScale = 0.15;
    void interactiveFrameTook(double milliseconds);
    // The reduced drawable, at least 1 × 1.
    std::array<uint32_t, 2> interactiveSize() const;

    std::array<uint32_t, 2> viewportSize{0, 0};
    Uniforms uniforms{};
    std::array<int32_t, 2> wlww{0, 0};
    glm::dvec3 spacing{0.0}; // millimetres between voxel centres along x, y and z
    uint64_t width = 0, height = 0, depth = 0;
    VLBuffer data;
    float zoom = 0;
    float xrot = 0, yrot = 0, zrot = 0;
    VLCameraPose pose;
    // Part of a large picture drawn on its own: the rectangle (x0, y0, x1, y1)
    // of the whole picture's normalised device coordinates (−1 … 1, y up)
    // that fills the viewport. The drawable size stays the whole picture's,
    // so the camera and its aspect are the same for every tile.
    std::optional<glm::vec4> tile;
    float xcept = 1, xceptBtm = 0, ycept = 1, yceptBtm = 0, zcept = 1, zceptBtm = 0;
    std::shared_ptr<const VLData> vdata;
    int64_t wl = 0, ww = 0;
    int64_t clutmode = 0;
    VLTransferFunction preset; // at its reference window
    VLBlendMode blend = VLBlendMode::composite;
    bool shading = false;
    bool interactive = false;
    double targetFrameMs = 50.0;
    double interactiveScale = 0.5;

private:
    void takeVolume(const VLData &volume);
    void resetView();
};
