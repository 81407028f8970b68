#pragma once

// What each frame of a DICOM Segmentation says about itself: the segment it
// belongs to, where it lies (Plane Position / Plane Orientation (Patient)
// and Pixel Measures, from the frame's own functional groups or the shared
// ones) and the image it was derived from (Derivation Image / Source Image),
// which places a frame that gives no position.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DcmItem;

struct VLSegFrame {
    uint32_t segment = 0; // Referenced Segment Number; 0 when the frame names none
    std::optional<std::array<double, 3>> position;
    std::optional<std::array<double, 6>> orientation;
    std::optional<std::array<double, 2>> pixelSpacing; // between rows, between columns
    std::optional<double> spacingBetweenSlices;
    std::string sourceSOPInstanceUID;
    uint32_t sourceFrame = 0; // Referenced Frame Number (1-based); 0 when none
};

class VLSegFrames {
public:
    // One description per frame, in frame order.
    static std::vector<VLSegFrame> read(DcmItem &dataset, uint32_t frames);
};
