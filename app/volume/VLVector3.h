#pragma once

// The little vector arithmetic that placing slices in patient space needs:
// positions and cosines as three doubles (LPS, mm), as the headers give them.

#include <array>
#include <cmath>

namespace VLVector3 {

using Vector = std::array<double, 3>;

inline Vector cross(const Vector &a, const Vector &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double dot(const Vector &a, const Vector &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double length(const Vector &a) { return std::sqrt(dot(a, a)); }

inline Vector scaled(const Vector &a, double factor) { return {a[0] * factor, a[1] * factor, a[2] * factor}; }

inline Vector plus(const Vector &a, const Vector &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

} // namespace VLVector3
