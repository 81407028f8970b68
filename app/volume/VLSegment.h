#pragma once

// One thing a segmentation or structure set marks: a segment of a DICOM SEG,
// a label of a label map, a region of interest of an RT Structure Set.

#include <array>
#include <cstdint>
#include <string>

struct VLSegment {
    // The value its voxels hold in a label volume (1 to 65535; 0 is none).
    // For contours it only tells regions apart.
    uint32_t value = 0;
    // The object's own number: Segment Number, ROI Number, the label value.
    uint32_t number = 0;
    std::string name;
    // sRGB: from Recommended Display CIELab Value where the object gives one
    // (colourFromFile), else from the fixed palette.
    std::array<uint8_t, 3> colour{};
    bool colourFromFile = false;
};
