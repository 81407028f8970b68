#pragma once

// Sample values as the reader sees them: in the file's own units, through the
// volume's value map (value = stored × slope + intercept). The window is kept
// in stored units, as the shaders use it; only its labels are converted, the
// level through the map and the width by the slope, so that DICOM volumes
// (identity map) read exactly as before.

#include "VLValueMap.h"

#include <cstdint>
#include <string>

class VLValueText {
public:
    // Whole numbers without decimals ("-600"), others with six significant
    // digits ("0.321538", "1.5e+06").
    static std::string value(double value);
    static std::string level(int64_t storedLevel, const VLValueMap &map);
    static std::string width(int64_t storedWidth, const VLValueMap &map);
};
