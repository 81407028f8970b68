/*
 * Holds three planes that meet in one crosshair point in patient space, and turns pointer input on
 * a pane into moves and turns of them. Every pane has its own basis, zoom and viewport, while the
 * volume frame and the crosshair are shared and copied into the panes by placePlanes, which must
 * follow each change of the crosshair. A pane's crosshair lines are not stored: lines() derives
 * them from the other two planes' normals, and hit testing and line dragging work from that
 * result. Moving a line therefore moves the crosshair, and rotating in a pane turns the other two
 * planes. setVolume comes first; without a usable frame most input is ignored.
 */
#include "VLMprState.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The order has to agree with VLMprState::index(), which indexes this table, the names and the
// basis tables below.
const VLPlane allPlanes[3] = {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal};
const char *const planeNames[3] = {"axial", "coronal", "sagittal"};

// Bases that differ by less than this are the same orientation.
constexpr double sameDirection = 1e-9;
// Index slack when a move is stopped at the volume's edge: rounding must not
// push the crosshair out nor hold a step back from the last voxel.
constexpr double indexSlack = 1e-6;

// The patient-space directions that run right and down on the screen.
struct Basis {
    glm::dvec3 right;
    glm::dvec3 down;
};

// Guards against NaN and infinity from input: once in the crosshair, such a value would spread to
// every pane.
bool finite(const glm::dvec2 &v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const glm::dvec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Right and down as unit vectors at right angles; sheared index axes are
// straightened by keeping right and turning down.
Basis orthonormal(Basis basis)
{
    // Right and down must not be parallel, or nothing is left to normalize. Right (1, 0, 0) with
    // down (0.6, 0.8, 0) loses 0.6 of right and becomes down (0, 1, 0).
    basis.right = glm::normalize(basis.right);
    basis.down = glm::normalize(basis.down - basis.right * glm::dot(basis.down, basis.right));
    return basis;
}

Basis orthogonalBasis(const VLData *volume, const VLVolumeFrame &frame, VLPlane pane)
{
    if (volume && volume->hasPatientOrientation()) {
        // Radiological: the patient's left on the screen's right.
        const glm::dvec3 left(1, 0, 0), posterior(0, 1, 0), inferior(0, 0, -1);
        // In the order axial, coronal, sagittal. The normals, right × down, come out as (0, 0, 1),
        // (0, 1, 0) and (−1, 0, 0), whatever direction the slices were stored in.
        const Basis patient[3] = {{left, posterior}, {left, inferior}, {posterior, inferior}};
        return patient[VLMprState::index(pane)];
    }
    // Without a patient orientation the panes follow the stored axes x-y, x-z and y-z, which may
    // be sheared and so are straightened.
    const Basis indexAxes[3] = {{frame.axes[0], frame.axes[1]}, {frame.axes[0], frame.axes[2]},
                                {frame.axes[1], frame.axes[2]}};
    return orthonormal(indexAxes[VLMprState::index(pane)]);
}

void setBasis(VLPaneMapping &pane, const Basis &basis)
{
    // The three vectors must change together: rotation and line dragging rely on the normal being
    // right × down.
    pane.right = basis.right;
    pane.down = basis.down;
    pane.normal = glm::cross(basis.right, basis.down);
}

// The pane that shows the stored slices themselves: its normal lies closest
// to the volume's z axis.
VLPlane slicePlane(const VLData *volume, const VLVolumeFrame &frame)
{
    // Uses the unrotated bases, so turning the planes does not change the answer. The absolute
    // value lets a reversed slice direction count as aligned, and in a near tie the earlier pane
    // wins.
    VLPlane best = VLPlane::axial;
    double bestAlignment = -1.0;
    for (VLPlane pane : allPlanes) {
        const Basis basis = orthogonalBasis(volume, frame, pane);
        const double alignment = std::abs(glm::dot(glm::cross(basis.right, basis.down), frame.axes[2]));
        if (alignment > bestAlignment + sameDirection) {
            best = pane;
            bestAlignment = alignment;
        }
    }
    return best;
}

// How far (0 … 1) along the way from `from` to `to` the crosshair can go and
// stay among the voxel centres; a crosshair already outside is not held back.
double reach(const VLVolumeFrame &frame, const glm::dvec3 &from, const glm::dvec3 &to)
{
    // Works in index space, where the volume is a box, and takes the smallest share that any axis
    // allows. With 10 voxels on an axis, going from index 6 to 12 is stopped at 9, so t = (9 − 6)
    // / 6 = 0.5.
    const glm::dvec3 a = frame.indexFromPatient(from), b = frame.indexFromPatient(to);
    double t = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double last = double(frame.size[axis]) - 1.0;
        if (a[axis] < -indexSlack || a[axis] > last + indexSlack)
            return 1.0;
        const double along = b[axis] - a[axis];
        if (along > 0.0 && b[axis] > last)
            t = std::min(t, (last - a[axis]) / along);
        if (along < 0.0 && b[axis] < 0.0)
            t = std::min(t, -a[axis] / along);
    }
    // A start within the slack just beyond the edge gives a slightly negative share, which would
    // move the crosshair backwards.
    return std::max(0.0, t);
}

// Where a ray from inside the viewport leaves it.
double distanceToEdge(const glm::dvec2 &from, const glm::dvec2 &direction, const glm::dvec2 &viewport)
{
    // Starts from the diagonal, which no ray from inside can exceed. In a 400 × 300 viewport, from
    // (100, 150), it is 300 to the right and 100 to the left. The direction must be a unit vector
    // for the result to be in pixels.
    double distance = std::hypot(viewport.x, viewport.y);
    for (int axis = 0; axis < 2; ++axis) {
        if (direction[axis] > 0.0)
            distance = std::min(distance, (viewport[axis] - from[axis]) / direction[axis]);
        if (direction[axis] < 0.0)
            distance = std::min(distance, -from[axis] / direction[axis]);
    }
    return distance;
}

bool inside(const glm::dvec2 &pixel, const glm::dvec2 &viewport)
{
    return pixel.x >= 0.0 && pixel.y >= 0.0 && pixel.x <= viewport.x && pixel.y <= viewport.y;
}

// Distance from a pixel to the line through `through` along the unit `direction`.
double distanceToLine(const glm::dvec2 &pixel, const glm::dvec2 &through, const glm::dvec2 &direction)
{
    // The cross product of the offset with a unit vector is the perpendicular distance.
    const glm::dvec2 offset = pixel - through;
    return std::abs(offset.x * direction.y - offset.y * direction.x);
}

// A screen direction turned to point right (horizontal) or down (vertical).
glm::dvec2 pointing(glm::dvec2 direction, int axis)
{
    // A line has two opposite directions; choosing one by sign keeps it independent of which way
    // the normals point. The other component decides when this one is exactly zero.
    const int other = 1 - axis;
    if (direction[axis] < 0.0 || (direction[axis] == 0.0 && direction[other] < 0.0))
        direction = -direction;
    return direction;
}

} // namespace

// Bases, slabs and fit start over with each volume; null leaves an empty frame that disables the
// panes. The crosshair starts at index floor((size − 1) / 2 + 0.5) on each axis: 5 for 10 voxels,
// 4 for 9.
void VLMprState::setVolume(std::shared_ptr<const VLData> volume)
{
    volume_ = std::move(volume);
    frame_ = volume_ ? VLVolumeFrame::forVolume(*volume_) : VLVolumeFrame{};
    // On a voxel centre, so that thin orthogonal planes show stored samples.
    crosshair_ = frame_.valid() ? frame_.patientFromIndex(glm::floor((glm::dvec3(frame_.size) - 1.0) * 0.5 + 0.5))
                                : frame_.origin;
    for (VLPlane pane : allPlanes) {
        setBasis(panes_[index(pane)], orthogonalBasis(volume_.get(), frame_, pane));
        panes_[index(pane)].fit();
        slabs_[index(pane)] = VLSlab{};
    }
    placePlanes();
}

void VLMprState::placePlanes()
{
    for (VLPaneMapping &pane : panes_) {
        pane.frame = frame_;
        pane.centre = crosshair_;
    }
}

void VLMprState::moveCrosshair(const glm::dvec3 &to)
{
    if (!frame_.valid() || !finite(to))
        return;
    // The move stops where the straight path leaves the volume; it does not slide along the edge
    // towards the target.
    crosshair_ += (to - crosshair_) * reach(frame_, crosshair_, to);
    placePlanes();
}

VLPlane VLMprState::otherPlane(VLPlane pane, size_t which) const
{
    // The other two planes in index order: coronal and sagittal for axial, axial and sagittal for
    // coronal, axial and coronal for sagittal.
    const size_t first = index(pane) == 0 ? 1 : 0;
    const size_t second = index(pane) == 2 ? 1 : 2;
    return allPlanes[which == 0 ? first : second];
}

void VLMprState::setViewport(VLPlane pane, glm::dvec2 size)
{
    // A bad size is stored as 0 × 0 rather than ignored, so that no outdated size stays in use.
    if (!finite(size) || size.x < 0.0 || size.y < 0.0)
        size = glm::dvec2(0.0);
    panes_[index(pane)].viewport = size;
}

bool VLMprState::paneEnabled(VLPlane pane) const
{
    if (!volume_ || !frame_.valid())
        return false;
    // A single slice has no extent across it to cut through, so the pane showing the slice itself
    // is the one left.
    return frame_.size.z > 1 || pane == slicePlane(volume_.get(), frame_);
}

bool VLMprState::paneReady(VLPlane pane) const { return paneEnabled(pane) && mapping(pane).usable(); }

std::string VLMprState::paneNote(VLPlane pane) const
{
    // Tests in the same order as paneEnabled, so an empty note means that the pane is enabled.
    if (!volume_)
        return "no volume";
    if (!frame_.valid())
        return "no voxels or no voxel spacing: nothing to place";
    if (!paneEnabled(pane))
        return std::string("one slice: no ") + planeNames[index(pane)] + " plane";
    return {};
}

VLPaneDraw VLMprState::draw(VLPlane pane) const
{
    if (!paneEnabled(pane))
        return VLPaneMapping::emptyDraw();
    return mapping(pane).draw(slab(pane).millimetres, slab(pane).mode);
}

void VLMprState::moveCrosshairTo(VLPlane pane, glm::dvec2 pixel)
{
    if (paneReady(pane) && finite(pixel))
        moveCrosshair(mapping(pane).patientFromPixel(pixel));
}

void VLMprState::moveLineTo(VLPlane pane, VLCrosshairPart line, glm::dvec2 pixel)
{
    if (!paneReady(pane) || !finite(pixel) ||
        (line != VLCrosshairPart::horizontalLine && line != VLCrosshairPart::verticalLine))
        return;
    const Lines drawn = lines(pane);
    const bool horizontal = line == VLCrosshairPart::horizontalLine;
    // A line on screen is the trace of another plane, so dragging it shifts that plane while the
    // remaining line must stay put.
    const glm::dvec3 moving = mapping(horizontal ? drawn.horizontalPlane : drawn.verticalPlane).normal;
    const glm::dvec3 staying = mapping(horizontal ? drawn.verticalPlane : drawn.horizontalPlane).normal;
    // Along the line both this pane's plane and the other line's plane hold.
    const glm::dvec3 along = glm::cross(mapping(pane).normal, staying);
    // How far the moving plane advances per unit along the other line. Near zero the two other
    // planes almost coincide, and no finite shift would bring the line to the pointer.
    const double rate = glm::dot(along, moving);
    if (std::abs(rate) < sameDirection)
        return;
    const double distance = glm::dot(mapping(pane).patientFromPixel(pixel) - crosshair_, moving) / rate;
    moveCrosshair(crosshair_ + along * distance);
}

void VLMprState::step(VLPlane pane, int voxels)
{
    if (!paneEnabled(pane) || voxels == 0)
        return;
    const glm::dvec3 normal = mapping(pane).normal;
    const glm::dvec3 stride = normal * frame_.stepAlong(normal);
    const double wanted = double(voxels);
    // With 5 steps wanted and a reach of 0.7, 3.5 are allowed and 3 are taken; −5 gives −3,
    // rounded towards zero as well. The slack keeps 2.9999999 from losing a step.
    const double allowed = wanted * reach(frame_, crosshair_, crosshair_ + stride * wanted);
    // Whole steps only, so a plane on a voxel stays on voxels.
    const double whole = voxels > 0 ? std::floor(allowed + indexSlack) : std::ceil(allowed - indexSlack);
    crosshair_ += stride * whole;
    placePlanes();
}

void VLMprState::rotate(VLPlane pane, glm::dvec2 from, glm::dvec2 to)
{
    if (!paneReady(pane))
        return;
    const glm::dvec2 centre = mapping(pane).pixelFromPatient(crosshair_);
    // The pointer's directions as seen from the crosshair; at the crosshair itself there is none,
    // so no angle. From a = (10, 0) to b = (0, 10) the cross product is 100 and the dot product 0,
    // a turn of +π/2.
    const glm::dvec2 a = from - centre, b = to - centre;
    if (!finite(a) || !finite(b) || glm::length(a) < 1e-9 || glm::length(b) < 1e-9)
        return;
    // Screen y grows downwards and down = normal × right, so a turn that is
    // clockwise on screen is a positive turn about the normal.
    rotateBy(pane, std::atan2(a.x * b.y - a.y * b.x, glm::dot(a, b)));
}

void VLMprState::rotateBy(VLPlane pane, double radians)
{
    if (!paneEnabled(pane) || !std::isfinite(radians))
        return;
    // This pane's own plane stays as it is, and its lines turn because they are traces of the two
    // planes turned here. The axis goes through the crosshair, so the planes' centres need no
    // update.
    const glm::dquat turn = glm::angleAxis(radians, glm::normalize(mapping(pane).normal));
    for (size_t which = 0; which < 2; ++which) {
        VLPaneMapping &other = panes_[index(otherPlane(pane, which))];
        // Straightened after every turn so that rounding never builds up.
        setBasis(other, orthonormal({turn * other.right, turn * other.down}));
    }
}

void VLMprState::resetOrientation()
{
    // Only the directions go back; crosshair, zoom and slabs are kept.
    for (VLPlane pane : allPlanes)
        setBasis(panes_[index(pane)], orthogonalBasis(volume_.get(), frame_, pane));
}

bool VLMprState::oblique() const
{
    for (VLPlane pane : allPlanes) {
        // Compared with the bases setVolume would give, so a volume stored at an angle is not
        // oblique in itself. The normals follow from right and down and need no test.
        const Basis basis = orthogonalBasis(volume_.get(), frame_, pane);
        const VLPaneMapping &m = mapping(pane);
        if (glm::length(m.right - basis.right) > sameDirection || glm::length(m.down - basis.down) > sameDirection)
            return true;
    }
    return false;
}

void VLMprState::zoomAbout(VLPlane pane, glm::dvec2 pixel, double factor)
{
    if (finite(pixel))
        panes_[index(pane)].zoomAbout(pixel, factor);
}

void VLMprState::panBy(VLPlane pane, glm::dvec2 pixels) { panes_[index(pane)].panBy(pixels); }

void VLMprState::fit(VLPlane pane) { panes_[index(pane)].fit(); }

void VLMprState::fitAll()
{
    for (VLPaneMapping &pane : panes_)
        pane.fit();
}

void VLMprState::setSlab(VLPlane pane, VLSlab slab)
{
    // An unusable thickness becomes 0 while the slab's mode is kept.
    if (!std::isfinite(slab.millimetres) || slab.millimetres < 0.0)
        slab.millimetres = 0.0;
    slabs_[index(pane)] = slab;
}

void VLMprState::setSlabAll(VLSlab slab)
{
    for (VLPlane pane : allPlanes)
        setSlab(pane, slab);
}

VLMprState::Lines VLMprState::lines(VLPlane pane) const
{
    const VLPaneMapping &m = mapping(pane);
    Lines result;
    result.centre = m.pixelFromPatient(crosshair_);
    const VLPlane first = otherPlane(pane, 0), second = otherPlane(pane, 1);
    // Projects a patient direction onto the pane's screen axes; the part along the pane's normal
    // drops out.
    const auto onScreen = [&](const glm::dvec3 &v) { return glm::dvec2(glm::dot(v, m.right), glm::dot(v, m.down)); };
    // A line runs at right angles to its plane's normal, so the more vertical the normal, the more
    // horizontal the line. A plane parallel to the pane has no normal on screen and counts as 0.
    const auto verticality = [&](VLPlane plane) {
        const glm::dvec2 n = onScreen(mapping(plane).normal);
        const double length = glm::length(n);
        return length > 0.0 ? std::abs(n.y) / length : 0.0;
    };
    // The names follow the picture, not the plane: after a turn of 60° the first plane has 0.5 and
    // the second 0.87, so they swap. The margin keeps rounding from deciding a tie at 45°, where
    // the first stays horizontal.
    const bool secondIsHorizontal = verticality(second) > verticality(first) + sameDirection;
    result.horizontalPlane = secondIsHorizontal ? second : first;
    result.verticalPlane = secondIsHorizontal ? first : second;
    // Two planes meet along the cross product of their normals. When they are parallel it
    // vanishes, and the fallback keeps the line drawable.
    const auto trace = [&](VLPlane plane, glm::dvec2 fallback, int axis) {
        const glm::dvec2 direction = onScreen(glm::cross(m.normal, mapping(plane).normal));
        const double length = glm::length(direction);
        return length > sameDirection && std::isfinite(length) ? pointing(direction / length, axis) : fallback;
    };
    result.horizontal = trace(result.horizontalPlane, glm::dvec2(1, 0), 0);
    result.vertical = trace(result.verticalPlane, glm::dvec2(0, 1), 1);
    // With the crosshair out of view no handles are added. Otherwise there are two on each line,
    // at a fixed share of the way to the edge, so they stay visible at any zoom.
    if (inside(result.centre, m.viewport)) {
        const glm::dvec2 ends[4] = {result.horizontal, -result.horizontal, result.vertical, -result.vertical};
        for (const glm::dvec2 &end : ends)
            result.handles[result.handleCount++] =
                result.centre + end * (handleFraction * distanceToEdge(result.centre, end, m.viewport));
    }
    return result;
}

VLCrosshairPart VLMprState::hitTest(VLPlane pane, glm::dvec2 pixel) const
{
    if (!paneReady(pane) || !finite(pixel))
        return VLCrosshairPart::none;
    // From the smallest target to the largest: the centre and the handles lie on the lines, so
    // testing the lines first would make them impossible to grab.
    const Lines drawn = lines(pane);
    if (glm::length(pixel - drawn.centre) <= grabDistance)
        return VLCrosshairPart::centre;
    for (size_t i = 0; i < drawn.handleCount; ++i)
        if (glm::length(pixel - drawn.handles[i]) <= grabDistance)
            return VLCrosshairPart::rotationHandle;
    const double toHorizontal = distanceToLine(pixel, drawn.centre, drawn.horizontal);
    const double toVertical = distanceToLine(pixel, drawn.centre, drawn.vertical);
    if (std::min(toHorizontal, toVertical) > grabDistance)
        return VLCrosshairPart::none;
    // At equal distances the horizontal line wins.
    return toHorizontal <= toVertical ? VLCrosshairPart::horizontalLine : VLCrosshairPart::verticalLine;
}

int64_t VLMprState::sliceIndex() const
{
    if (!frame_.valid())
        return 0;
    // The crosshair may lie between slices, so the nearest one is reported; clamping covers a
    // crosshair outside the volume.
    const double z = std::round(frame_.indexFromPatient(crosshair_).z);
    return int64_t(std::clamp(z, 0.0, double(frame_.size.z - 1)));
}

void VLMprState::setSliceIndex(int64_t z)
{
    if (!frame_.valid())
        return;
    // Only the z index changes, so the crosshair keeps its place within the slice. The index is
    // clamped instead of refused: 25 in a volume of 20 slices gives 19.
    glm::dvec3 at = frame_.indexFromPatient(crosshair_);
    at.z = double(std::clamp<int64_t>(z, 0, int64_t(frame_.size.z) - 1));
    crosshair_ = frame_.patientFromIndex(at);
    placePlanes();
}
