#pragma once

// Reads an integer NIfTI (.nii, .nii.gz) or NRRD volume as a label map: each
// voxel's value names the segment it belongs to, 0 none. The volume is read
// by the same readers as an image (so the same size checks apply before
// anything is allocated), then its values are taken back from the 16-bit
// samples and their value map as unsigned labels. Floating-point samples,
// values below 0 or above 65535 and values that are not whole are refused
// with the reason: a label map that cannot be read exactly is not shown.

#include "VLOverlay.h"
#include "VLResult.h"

#include <filesystem>

class VLLabelMapReader {
public:
    // Whether the path names a file this reader takes: .nii, .nii.gz, .nrrd or .nhdr.
    static bool isLabelMapFile(const std::filesystem::path &path);

    static VLResult<VLOverlay> read(const std::filesystem::path &path);
};
