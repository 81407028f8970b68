#pragma once

// Sample values as the reader sees them: in the file's own units, through the
// volume's value map (value = stored × slope + intercept). The window is kept
// in stored units, as the shaders use it; only its labels are converted, the
// level through the map and the width by the slope, so that DICOM volumes
// (identity map) read exactly as before.

#include "VLUptake.h"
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

    // What the probe reads at a value (in the file's units): value() for a
    // stack that is not PET; for PET "SUV 3.42 (12,345 Bq/ml)", the value in
    // the units it was measured in (counts read as Bq/ml where the scanner
    // gives their factor); without SUV "12,345 Bq/ml, no SUV: no Patient
    // Weight", so the reader sees what keeps it from being shown.
    static std::string reading(double value, const VLUptake &uptake);
    // Whole, with thousands grouped ("12,345"), from 100 on; three
    // significant digits below.
    static std::string grouped(double value);
};
