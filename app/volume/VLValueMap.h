#pragma once

// How a volume's stored 16-bit samples become values in the file's own units:
// value = stored × slope + intercept. Volumes whose values are whole and fit
// 16-bit signed integers are stored as they are (identity); DICOM, NRRD and
// NIfTI volumes whose values do not keep the linear map that squeezed them in,
// so the value under the cursor and the window labels still read in the
// file's units.

#include <cstdint>

struct VLValueMap {
    double slope = 1.0;
    double intercept = 0.0;

    double value(double stored) const { return stored * slope + intercept; }
    // The stored sample for a value in the file's units (not rounded).
    double stored(double value) const { return (value - intercept) / slope; }
    bool isIdentity() const { return slope == 1.0 && intercept == 0.0; }
    // A map that can be used: finite, with a non-zero slope.
    bool isUsable() const;
};
