#include "VLPhantom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Ellipsoid {
    double x0, y0, z0; // centre, in [-1, 1] volume coordinates
    double a, b, c;    // semi-axes along x, y, z before the rotation
    double degrees;    // rotation about the z axis
    int32_t ctChange;  // added to every voxel inside
};

// The 3D Shepp-Logan head; the additive intensities are CT numbers.
constexpr Ellipsoid head[] = {
    {0.0, 0.0, 0.0, 0.69, 0.92, 0.90, 0.0, 2000},          // skull
    {0.0, -0.0184, 0.0, 0.6624, 0.874, 0.88, 0.0, -960},   // brain
    {-0.22, 0.0, -0.25, 0.41, 0.16, 0.21, 108.0, -35},     // left ventricle
    {0.22, 0.0, -0.25, 0.31, 0.11, 0.22, 72.0, -35},       // right ventricle
    {0.0, 0.35, -0.25, 0.21, 0.25, 0.50, 0.0, 15},         // upper lesion
    {0.0, 0.1, -0.25, 0.046, 0.046, 0.046, 0.0, 25},       // small lesions
    {-0.08, -0.65, -0.25, 0.046, 0.023, 0.02, 0.0, 40},
    {0.06, -0.65, -0.25, 0.046, 0.023, 0.02, 90.0, 40},
    {0.06, -0.105, 0.625, 0.056, 0.04, 0.1, 90.0, 30},
    {0.0, 0.1, 0.625, 0.056, 0.056, 0.1, 0.0, -30},
    // Below the skull, so the lowest slices are not empty air: the neck (soft
    // tissue) and a vertebra. Both taper off before they reach the skull.
    {0.0, 0.05, -1.5, 0.60, 0.65, 0.60, 0.0, 1040},
    {0.0, -0.25, -1.5, 0.14, 0.12, 0.60, 0.0, 660},
};

// Sample centres spread over [-1, 1].
double centre(size_t index, size_t count) { return -1.0 + (2.0 * static_cast<double>(index) + 1.0) / count; }

// Adds the ellipsoid's CT change along the row at (y, z). Solves, for the
// offset d = x - x0, the inequality of the rotated ellipse cut at height z:
//   (d cos + dy sin)^2 / a^2 + (dy cos - d sin)^2 / b^2 <= 1 - dz^2 / c^2.
void addAlongRow(const Ellipsoid &e, double y, double z, int32_t *row)
{
    const double dz = z - e.z0;
    const double rest = 1.0 - dz * dz / (e.c * e.c);
    if (rest <= 0.0)
        return;
    const double angle = e.degrees * std::numbers::pi / 180.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double a2 = e.a * e.a, b2 = e.b * e.b, dy = y - e.y0;
    const double qa = cs * cs / a2 + sn * sn / b2;
    const double qb = 2.0 * dy * cs * sn * (1.0 / a2 - 1.0 / b2);
    const double qc = dy * dy * (sn * sn / a2 + cs * cs / b2) - rest;
    const double discriminant = qb * qb - 4.0 * qa * qc;
    if (discriminant < 0.0)
        return;
    const double root = std::sqrt(discriminant);
    const double left = e.x0 + (-qb - root) / (2.0 * qa);
    const double right = e.x0 + (-qb + root) / (2.0 * qa);
    // Sample i sits at -1 + (2i + 1) / width; keep those inside [left, right].
    const double scale = VLPhantom::width / 2.0;
    const double first = std::ceil((left + 1.0) * scale - 0.5);
    const double last = std::floor((right + 1.0) * scale - 0.5);
    const auto from = static_cast<long>(std::max(first, 0.0));
    const auto to = static_cast<long>(std::min(last, static_cast<double>(VLPhantom::width) - 1.0));
    for (long i = from; i <= to; ++i)
        row[i] += e.ctChange;
}

} // namespace

void VLPhantom::fillRow(size_t y, size_t z, uint16_t *samples)
{
    int32_t ct[width];
    std::fill(ct, ct + width, airCtNumber);
    const double yc = -centre(y, height); // row 0 is the top
    const double zc = centre(z, depth);
    for (const Ellipsoid &e : head)
        addAlongRow(e, yc, zc, ct);
    for (size_t x = 0; x < width; ++x)
        samples[x] = static_cast<uint16_t>(std::clamp(ct[x] + storedOffset, 0, 65535));
}
