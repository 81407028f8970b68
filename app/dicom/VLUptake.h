#pragma once

// What a stack's values mean beyond the file's own units, for the probe, the
// region statistics and the command line: the Units attribute as written,
// and for PET the SUV factors or why there are none. A stack that is not PET
// has no suv at all, so its values read exactly as before.

#include "VLSuvCalculator.h"

#include <optional>
#include <string>

struct VLUptake {
    std::optional<std::string> units; // Units (0054,1001)
    std::optional<VLSuvResult> suv;   // PET only

    // The SUVbw factor, when the SUV is known.
    std::optional<double> factor() const
    {
        return suv && suv->ok() ? std::optional<double>(suv->value().bodyWeight) : std::nullopt;
    }
};
