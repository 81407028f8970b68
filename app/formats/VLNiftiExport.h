#pragma once

// A volume exported for the tools of neuroimaging research: the NIfTI image
// (VLNiftiWriter) and, beside it, its JSON sidecar (OUT.json), and for a
// diffusion series the FSL gradient files (OUT.bval, OUT.bvec). The image is
// written first; each file appears whole or not at all.

#include "VLData.h"
#include "VLNiftiSidecar.h"
#include "VLNiftiWriter.h"
#include "VLResult.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class VLNiftiExport {
public:
    // The b-values (s/mm²) and gradient directions (patient LPS) of a
    // diffusion series, one of each per volume.
    struct Diffusion {
        std::vector<double> bValues;
        std::vector<std::array<double, 3>> gradients;
    };

    // Whether the name ends in .nii or .nii.gz (any case).
    static bool isNiftiName(const std::filesystem::path &path);

    // The sidecar's window in the file's units (the view's window is in the
    // volume's stored units).
    static void setWindow(VLNiftiSidecar &sidecar, const VLData &volume, int64_t level, int64_t width);

    static VLResult<VLNiftiWriter::Written> write(const VLData &volume, const VLNiftiSidecar &sidecar,
                                                  const std::filesystem::path &out);

    // Every volume of a series as one 4D image, then the sidecar, then the
    // gradient files when diffusion is given.
    static VLResult<VLNiftiWriter::Written> write(const VLData &first, const VLNiftiWriter::Series &series,
                                                  const VLNiftiSidecar &sidecar,
                                                  const std::optional<Diffusion> &diffusion,
                                                  const std::filesystem::path &out);

    // A file beside the image, named as dcm2niix names them: dwi.nii.gz and
    // ".bval" give dwi.bval.
    static std::filesystem::path besideImage(const std::filesystem::path &image, const std::string &extension);

    // The gradients as FSL reads them: x, y and z rows of one value per
    // volume, in the image's voxel axes (see the source for the convention).
    static std::array<std::vector<double>, 3> voxelGradients(const std::vector<std::array<double, 3>> &gradients,
                                                             const std::array<double, 9> &direction,
                                                             const VLNiftiGeometry::Affine &affine);

    // The texts of OUT.bval (one line) and OUT.bvec (three lines).
    static std::string bvalText(const std::vector<double> &bValues);
    static std::string bvecText(const std::array<std::vector<double>, 3> &vectors);
};
