#pragma once

// A volume's place in space as a NIfTI affine and back. The volume keeps
// DICOM's patient axes (LPS: x to the patient's left, y to the back); NIfTI's
// sform and qform are in RAS (x to the right, y to the front), so the first
// two rows change sign both ways. The affine is row-major 4 × 4 and maps a
// voxel index (i, j, k, 1) to millimetres.

#include "VLData.h"

#include <array>

class VLNiftiGeometry {
public:
    using Affine = std::array<double, 16>;

    // The RAS affine of the volume. A volume without directions is given the
    // axes of its storage (x, y, z along L, P, S) at its origin.
    static Affine rasAffine(const VLData &volume);

    // Sets the volume's spacing, origin and directions from a RAS affine;
    // false (volume unchanged) when the affine is not finite, its last row is
    // not (0, 0, 0, 1) or a column has no length.
    static bool applyRasAffine(const Affine &affine, VLData &volume);
};
