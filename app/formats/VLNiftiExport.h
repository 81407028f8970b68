#pragma once

// A volume exported for the tools of neuroimaging research: the NIfTI image
// (VLNiftiWriter) and, beside it, its JSON sidecar (OUT.json). The image is
// written first; each file appears whole or not at all.

#include "VLData.h"
#include "VLNiftiSidecar.h"
#include "VLNiftiWriter.h"
#include "VLResult.h"

#include <cstdint>
#include <filesystem>

class VLNiftiExport {
public:
    // Whether the name ends in .nii or .nii.gz (any case).
    static bool isNiftiName(const std::filesystem::path &path);

    // The sidecar's window in the file's units (the view's window is in the
    // volume's stored units).
    static void setWindow(VLNiftiSidecar &sidecar, const VLData &volume, int64_t level, int64_t width);

    static VLResult<VLNiftiWriter::Written> write(const VLData &volume, const VLNiftiSidecar &sidecar,
                                                  const std::filesystem::path &out);
};
