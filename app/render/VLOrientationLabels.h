#pragma once

// The patient directions at the middle of each edge of the 2D view, worked out
// from a volume's direction cosines (LPS). The view draws image row 0 at the
// top and column 0 at the left, so the right edge lies along the row cosine
// and the bottom edge along the column cosine; the opposite edges get the
// opposite directions.
//
// Each edge names the strongest component of its direction, followed by the
// second strongest when that one is not negligible: "L" for an axial stack,
// "LA" for one turned about the body's long axis. A volume without patient
// orientation (no cosines, only the sample's stand-in, or cosines that are not
// finite or have no length) gets no letters at all.

#include <array>
#include <string>

class VLData;

struct VLOrientationLabels {
    std::string top;
    std::string bottom;
    std::string left;
    std::string right;

    // A component below this (of a unit vector) is noise in the stored
    // cosines, not a tilt worth naming.
    static constexpr double negligible = 1e-3;

    bool empty() const { return top.empty() && bottom.empty() && left.empty() && right.empty(); }

    static VLOrientationLabels forVolume(const VLData &volume);
    // From row cosine, column cosine and normal, as VLData keeps them.
    static VLOrientationLabels forDirection(const std::array<double, 9> &direction);
    // The letters of one direction in patient space: one or two of L/R, P/A, S/I;
    // empty for a vector without length or with a non-finite component.
    static std::string letters(const std::array<double, 3> &vector);
};
