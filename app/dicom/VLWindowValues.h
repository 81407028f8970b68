#pragma once

// What the 2D view starts a volume with: window level and width, and the
// photometric code handed to the shader (0 "RGB", 1 "MONOCHROME1", 2 anything
// else). A series starts with its first slice's window, truncated toward
// zero; the sample volume and an imported NRRD volume with level 738 and
// width 1384.
//
// Level and width are in the volume's stored units, as the renderer works on
// stored samples; a file's window is in the file's units, so a series stored
// through a value map has its window taken through that map (rounded to the
// nearest sample; a width at least one sample).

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
    // A window in the file's units as the stored units of map.
    static int64_t storedLevel(float level, const VLValueMap &map);
    static int64_t storedWidth(float width, const VLValueMap &map);
};
