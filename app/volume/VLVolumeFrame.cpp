/*
 * Converts between continuous voxel indices and patient positions in millimetres. forVolume
 * replaces an unusable origin or set of axes with defaults but copies spacing and size unchanged,
 * so valid() still has to judge the result. The conversions ask valid() first and return a fixed
 * value when it fails. Going to patient space scales by spacing and then applies the axes; the way
 * back undoes these in reverse order.
 */
#include "VLVolumeFrame.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace {

bool finite(const glm::dvec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Below this the axes are too close to flat to invert.
constexpr double flatDeterminant = 1e-6;

// The direction cosines as unit columns, with the normal made from the row and
// column cosines when it is missing; identity when they cannot be used.
glm::dmat3 axesOf(const VLData &volume)
{
    if (!volume.hasDirection())
        return glm::dmat3(1.0);
    const auto &d = volume.direction();
    glm::dvec3 row(d[0], d[1], d[2]), column(d[3], d[4], d[5]), normal(d[6], d[7], d[8]);
    // An all-zero normal counts as not given; the cross product completes a right-handed set.
    if (glm::dot(normal, normal) == 0.0)
        normal = glm::cross(row, column);
    // The pointers let the loop normalise the three vectors in place. One unusable axis discards
    // the whole set, so given and default directions are never mixed.
    for (glm::dvec3 *axis : {&row, &column, &normal}) {
        const double length = glm::length(*axis);
        if (!std::isfinite(length) || length == 0.0)
            return glm::dmat3(1.0);
        *axis /= length;
    }
    const glm::dmat3 axes(row, column, normal);
    // For unit columns the determinant is near 1 when they are perpendicular and near 0 when they
    // lie in one plane, whatever the voxel size. Its absolute value is used so that left-handed
    // axes pass.
    if (std::abs(glm::determinant(axes)) < flatDeterminant)
        return glm::dmat3(1.0);
    return axes;
}

} // namespace

VLVolumeFrame VLVolumeFrame::forVolume(const VLData &volume)
{
    VLVolumeFrame frame;
    const auto &o = volume.origin();
    frame.origin = glm::dvec3(o[0], o[1], o[2]);
    if (!finite(frame.origin))
        frame.origin = glm::dvec3(0.0);
    frame.axes = axesOf(volume);
    frame.spacing = glm::dvec3(volume.cellspaceX(), volume.cellspaceY(), volume.cellspaceZ());
    frame.size = glm::u64vec3(volume.width(), volume.height(), volume.depth());
    return frame;
}

// The fields are public and may be set without forVolume, so origin and axes are tested again
// here.
bool VLVolumeFrame::valid() const
{
    for (int i = 0; i < 3; ++i)
        if (size[i] == 0 || !std::isfinite(spacing[i]) || spacing[i] <= 0.0)
            return false;
    if (!finite(origin) || !finite(axes[0]) || !finite(axes[1]) || !finite(axes[2]))
        return false;
    return std::abs(glm::determinant(axes)) >= flatDeterminant;
}

glm::dvec3 VLVolumeFrame::patientFromIndex(const glm::dvec3 &index) const
{
    if (!valid())
        return origin;
    return origin + axes * (index * spacing);
}

glm::dvec3 VLVolumeFrame::indexFromPatient(const glm::dvec3 &patient) const
{
    if (!valid())
        return glm::dvec3(0.0);
    // The inverse rather than the transpose: sheared stacks have axes that
    // are not quite orthogonal.
    return (glm::inverse(axes) * (patient - origin)) / spacing;
}

glm::dvec3 VLVolumeFrame::indexDirection(const glm::dvec3 &direction) const
{
    if (!valid())
        return glm::dvec3(0.0);
    // A direction has no position, so unlike indexFromPatient the origin is not subtracted.
    return (glm::inverse(axes) * direction) / spacing;
}

glm::dvec3 VLVolumeFrame::centre() const
{
    if (!valid())
        return origin;
    // Indices name voxel centres, so 4 voxels run from 0 to 3 and their middle is 1.5.
    return patientFromIndex((glm::dvec3(size) - 1.0) * 0.5);
}

// With identity axes and spacing (0.5, 0.5, 2), direction (0, 0, 1) moves the index by 0.5 per
// millimetre, a step of 2 mm; (0.6, 0, 0.8) moves it by (1.2, 0, 0.4), about 0.79 mm.
double VLVolumeFrame::stepAlong(const glm::dvec3 &direction) const
{
    const double perMillimetre = glm::length(indexDirection(direction));
    if (!std::isfinite(perMillimetre) || perMillimetre == 0.0)
        return 0.0;
    return 1.0 / perMillimetre;
}

bool VLVolumeFrame::contains(const glm::dvec3 &index) const
{
    if (!valid())
        return false;
    // The lower edge is included and the upper is not: 4 voxels cover −0.5 up to but excluding
    // 3.5. Negating the whole test makes a NaN index count as outside.
    for (int i = 0; i < 3; ++i)
        if (!(index[i] >= -0.5 && index[i] < double(size[i]) - 0.5))
            return false;
    return true;
}
