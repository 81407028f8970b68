/*
 * Fits the frames of a segmentation onto one regular grid and gives each frame its slice index.
 * The first frame sets the orientation and pixel spacing that the others must match; the positions
 * projected on the plane normal then give the distances from which the slice step, the origin and
 * the depth follow. The size limit is checked before the placement is built, and a set that does
 * not fit is refused with a reason. Two frames may share a slice, as frames of different segments
 * do.
 */
#include "VLSegGrid.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double sameOrientation = 1e-4; // difference of cosines
constexpr double onGrid = 0.25;          // of a voxel

glm::dvec3 vec(const std::array<double, 3> &v) { return {v[0], v[1], v[2]}; }

bool sameCosines(const std::array<double, 6> &a, const std::array<double, 6> &b)
{
    for (size_t i = 0; i < 6; ++i)
        if (std::abs(a[i] - b[i]) > sameOrientation)
            return false;
    return true;
}

// Whether every distance lies on a multiple of step from the first.
bool fitsStep(const std::vector<double> &distances, double first, double step)
{
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(step > 0.0) || !std::isfinite(step))
        return false;
    for (double d : distances) {
        // Distances 10, 12.5 and 17.5 do not fit a step of 5, since 2.5 / 5 = 0.5 is half a voxel
        // off. They fit 2.5, giving 0, 1 and 3.
        const double k = (d - first) / step;
        if (std::abs(k - std::nearbyint(k)) > onGrid)
            return false;
    }
    return true;
}

double smallestGap(std::vector<double> distances)
{
    std::sort(distances.begin(), distances.end());
    double gap = 0.0;
    for (size_t i = 1; i < distances.size(); ++i) {
        const double step = distances[i] - distances[i - 1];
        // Frames in the same slice differ by rounding at most, so gaps up to 1e-3 are passed over.
        // If no larger gap exists the result is 0.
        if (step > 1e-3 && (gap == 0.0 || step < gap))
            gap = step;
    }
    return gap;
}

} // namespace

VLResult<VLSegGridPlacement> VLSegGrid::place(const std::vector<VLSegFrame> &frames, uint32_t columns, uint32_t rows)
{
    if (frames.empty())
        return VLFailure{"it holds no frame"};
    const VLSegFrame &first = frames.front();
    // The optionals are dereferenced without a test here and below, so the caller must have filled
    // position, orientation and pixel spacing in each frame.
    const std::array<double, 6> cosines = *first.orientation;
    const glm::dvec3 row(cosines[0], cosines[1], cosines[2]);
    const glm::dvec3 column(cosines[3], cosines[4], cosines[5]);
    // Two unit vectors have a cross product of length 1 only when they are perpendicular, so the
    // three length tests cover both conditions.
    const glm::dvec3 normal = glm::cross(row, column);
    if (std::abs(glm::length(row) - 1.0) > 1e-3 || std::abs(glm::length(column) - 1.0) > 1e-3 ||
        std::abs(glm::length(normal) - 1.0) > 1e-3)
        return VLFailure{"its plane orientation is not two perpendicular unit directions"};
    const std::array<double, 2> pixel = *first.pixelSpacing;
    if (!(pixel[0] > 0.0) || !(pixel[1] > 0.0))
        return VLFailure{"its pixel spacing is not positive"};
    std::vector<double> distances;
    distances.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!sameCosines(*frames[i].orientation, cosines))
            return VLFailure{"frame " + std::to_string(i + 1) + " lies in another orientation than frame 1"};
        if (std::abs((*frames[i].pixelSpacing)[0] - pixel[0]) > 1e-4 ||
            std::abs((*frames[i].pixelSpacing)[1] - pixel[1]) > 1e-4)
            return VLFailure{"frame " + std::to_string(i + 1) + " has another pixel spacing than frame 1"};
        distances.push_back(glm::dot(vec(*frames[i].position), normal));
    }
    const auto lowest = std::min_element(distances.begin(), distances.end());
    const double bottom = *lowest;
    // The origin is the position of the lowest frame along the normal, not of the first in the
    // file, so slice indices start at 0.
    const glm::dvec3 origin = vec(*frames[size_t(lowest - distances.begin())].position);
    double step = first.spacingBetweenSlices.value_or(0.0);
    if (!fitsStep(distances, bottom, step))
        step = smallestGap(distances);
    // No gap between frames to measure: the spacing the file gives is used if it is positive, else
    // 1.
    if (step == 0.0)
        step = first.spacingBetweenSlices.value_or(0.0) > 0.0 ? *first.spacingBetweenSlices : 1.0;
    else if (!fitsStep(distances, bottom, step))
        return VLFailure{"its frames are not evenly spaced along their normal"};
    const double top = *std::max_element(distances.begin(), distances.end());
    // Computed in double so that a huge span cannot overflow before the limit is tested. Distances
    // from 10 to 17.5 with a step of 2.5 give 4 slices, of which some may hold no frame.
    const double slices = std::nearbyint((top - bottom) / step) + 1.0;
    // Two bytes per voxel: at 512 by 512 a slice takes 524288 bytes, so the 4 GiB limit allows
    // 8192 slices.
    const double bytes = slices * double(columns) * double(rows) * 2.0;
    if (!(bytes <= double(maxVolumeBytes)))
        return VLFailure{"its frames span " + std::to_string(uint64_t(std::min(slices, 1e18))) +
                         " slices, more than a label volume may hold"};
    VLSegGridPlacement placement;
    placement.width = columns;
    placement.height = rows;
    placement.depth = uint64_t(slices);
    // Pixel spacing lists the distance between rows first, while x runs along a row and needs the
    // distance between columns, hence the swap.
    placement.spacing = {pixel[1], pixel[0], step};
    placement.origin = {origin.x, origin.y, origin.z};
    placement.direction = {row.x, row.y, row.z, column.x, column.y, column.z, normal.x, normal.y, normal.z};
    placement.slices.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // A frame shifted within its plane would need resampling: refused.
        const glm::dvec3 offset = vec(*frames[i].position) - origin;
        if (std::abs(glm::dot(offset, row)) > onGrid * pixel[1] ||
            std::abs(glm::dot(offset, column)) > onGrid * pixel[0])
            return VLFailure{"frame " + std::to_string(i + 1) + " is shifted within its plane from the others"};
        placement.slices.push_back(uint32_t(std::nearbyint((distances[i] - bottom) / step)));
    }
    return placement;
}
