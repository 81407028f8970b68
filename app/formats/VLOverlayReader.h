#pragma once

// Reads what can be drawn over a stack: an integer NIfTI or NRRD label map,
// a DICOM Segmentation (binary or fractional) or an RT Structure Set. Every
// size the file gives is checked before anything is allocated for it.

#include "VLOverlay.h"
#include "VLResult.h"

#include <filesystem>

class VLOverlayReader {
public:
    static VLResult<VLOverlay> read(const std::filesystem::path &path);
};
