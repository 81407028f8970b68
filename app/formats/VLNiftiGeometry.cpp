#include "VLNiftiGeometry.h"

#include <cmath>

namespace {

// LPS and RAS differ in the sign of x and y.
constexpr double flip[3] = {-1.0, -1.0, 1.0};

} // namespace

VLNiftiGeometry::Affine VLNiftiGeometry::rasAffine(const VLData &volume)
{
    std::array<double, 9> direction = volume.direction();
    if (!volume.hasDirection())
        direction = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Scaled by the spacings the header states (pixdim, single precision), so
    // that the transform and the pixel sizes of the file agree exactly and a
    // volume read back and written again gives the same transform.
    const double spacing[3] = {double(float(volume.cellspaceX())), double(float(volume.cellspaceY())),
                               double(float(volume.cellspaceZ()))};
    Affine affine{};
    for (int row = 0; row < 3; ++row) {
        // Column c of the affine is the direction in which index c grows,
        // scaled by its spacing.
        for (int column = 0; column < 3; ++column)
            affine[size_t(row * 4 + column)] = flip[row] * direction[size_t(column * 3 + row)] * spacing[column];
        affine[size_t(row * 4 + 3)] = flip[row] * volume.origin()[size_t(row)];
    }
    affine[15] = 1.0;
    return affine;
}

bool VLNiftiGeometry::applyRasAffine(const Affine &affine, VLData &volume)
{
    for (double value : affine)
        if (!std::isfinite(value))
            return false;
    if (affine[12] != 0.0 || affine[13] != 0.0 || affine[14] != 0.0 || affine[15] != 1.0)
        return false;
    std::array<double, 9> direction{};
    double spacing[3] = {};
    for (int column = 0; column < 3; ++column) {
        double squares = 0.0;
        for (int row = 0; row < 3; ++row)
            squares += affine[size_t(row * 4 + column)] * affine[size_t(row * 4 + column)];
        spacing[column] = std::sqrt(squares);
        // The volume keeps spacings in single precision: they must stay
        // finite and above zero there too.
        const float stored = float(spacing[column]);
        if (!(stored > 0.0f) || !std::isfinite(stored))
            return false;
        for (int row = 0; row < 3; ++row)
            direction[size_t(column * 3 + row)] = flip[row] * affine[size_t(row * 4 + column)] / spacing[column];
    }
    // The file holds single precision: the spacing it means is the nearest
    // float, so a volume written and read again keeps its spacing.
    volume.setCellspaceX(double(float(spacing[0])));
    volume.setCellspaceY(double(float(spacing[1])));
    volume.setCellspaceZ(double(float(spacing[2])));
    volume.setDirection(direction);
    volume.setOrigin({flip[0] * affine[3], flip[1] * affine[7], flip[2] * affine[11]});
    volume.setNominalDirection(false);
    return true;
}
