#pragma once

// What the 2D view starts a volume with: window level and width, and the
// photometric code handed to the shader (0 "RGB", 1 "MONOCHROME1", 2 anything
// else). A series starts with its first slice's window, truncated toward
// zero; the sample volume and an imported NRRD volume with level 738 and
// width 1384.

#include "VLDicomFile.h"

#include <cstdint>

struct VLWindowValues {
    int64_t wl = 738;
    int64_t ww = 1384;
    int32_t photointerpret = 2;

    static VLWindowValues forSeries(const VLDicomFile &first);
    static VLWindowValues forSample() { return {}; }

    static int32_t photometricCode(const VLDicomFile::Text &photinterpret);
    // Truncated toward zero; NaN gives 0 and values beyond the 64-bit range
    // stop at its ends, where a plain conversion would be undefined.
    static int64_t truncated(float value);
};
