/*
 * Works out from slice positions whether a stack needs a regular grid, and lays that grid out.
 * VLGridPlan::make checks the input, projects each position onto the slice normal, and passes
 * those distances to measureGaps and measureTilt; layOut runs only when one of them has set its
 * flag. That order matters, because layOut takes its step and its open gaps from what measureGaps
 * stored. Between these steps an empty string means success, and make turns any other text into a
 * VLFailure.
 */
#include "VLGridPlan.h"

#include "VLVector3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using VLVector3::Vector;
using VLVector3::cross;
using VLVector3::dot;
using VLVector3::length;
using VLVector3::scaled;
using VLVector3::plus;

Vector minus(const Vector &a, const Vector &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

bool finite(const Vector &a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// Takes its own copy because it sorts. The list must not be empty, or middle − 1 would wrap; an
// even count averages the two middle values, so {1, 1, 2, 4} gives 1.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Cosines from a header are unit vectors to a few decimals; much further off
// they are not cosines at all.
constexpr double cosineTolerance = 1e-2;
// Two slices closer than this along the normal lie in one plane.
constexpr double samePlane = 1e-3;
// Sizes and offsets are counted in voxels; this much short of a whole voxel
// is a rounding of the positions, not a voxel more.
constexpr double voxelRounding = 1e-6;

// Voxels needed to reach extent at step, counting the first.
double voxelsSpanning(double extent, double step)
{
    // An extent of 10 at step 2.5 gives 4 + 1 = 5 voxels; 10.1 gives 4.04, rounded up to 5, and so
    // 6, which keeps the far end inside the grid.
    return std::ceil(extent / step - voxelRounding) + 1.0;
}

// Both values are always passed; a format with one conversion ignores the second. Text past 127
// characters is cut off.
std::string formatted(const char *format, double a, double b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

std::string VLGridPlan::unusable(const VLGridInput &input)
{
    for (const Vector &position : input.positions)
        if (!finite(position))
            return "A slice position is not a number.";
    const Vector &row = input.row, &column = input.column;
    // The finite checks are needed because a NaN compares false with every tolerance and would
    // otherwise pass.
    if (!finite(row) || !finite(column) || std::fabs(length(row) - 1.0) > cosineTolerance ||
        std::fabs(length(column) - 1.0) > cosineTolerance || std::fabs(dot(row, column)) > cosineTolerance)
        return "The row and column cosines are not two perpendicular unit vectors.";
    if (!std::isfinite(input.columnSpacing) || !std::isfinite(input.rowSpacing) || input.columnSpacing <= 0 ||
        input.rowSpacing <= 0)
        return "The pixel spacing is not a positive number.";
    // layOut subtracts 1 from these unsigned sizes, which would wrap at zero.
    if (input.width == 0 || input.height == 0)
        return "The slices hold no pixels.";
    return {};
}

VLResult<VLGridPlan> VLGridPlan::make(const VLGridInput &input, uint64_t voxelCap)
{
    if (std::string problem = unusable(input); !problem.empty())
        return VLFailure{problem};
    VLGridPlan plan;
    plan.acquiredWidth_ = input.width;
    plan.acquiredHeight_ = input.height;
    // With fewer than two slices there is no gap to measure, so the plan stays not needed and its
    // gaps stay 0.
    if (input.positions.size() < 2)
        return plan;

    // The cosines may be off by the tolerance, so their cross product is scaled back to unit
    // length to keep the distances along it in millimetres.
    const Vector normal = scaled(cross(input.row, input.column), 1.0 / length(cross(input.row, input.column)));
    std::vector<double> along;
    for (const Vector &position : input.positions)
        along.push_back(dot(minus(position, input.positions.front()), normal));
    // Duplicate and descending slices both fail here. Past this point every gap is positive, which
    // the division in measureTilt and the ascending planes in layOut rely on.
    for (size_t k = 1; k < along.size(); ++k)
        if (along[k] - along[k - 1] < samePlane)
            return VLFailure{"The slices are not in order along their normal."};

    plan.measureGaps(along);
    plan.measureTilt(input, along, normal);
    if (!plan.needed())
        return plan;
    if (std::string problem = plan.layOut(input, along, normal, voxelCap); !problem.empty())
        return VLFailure{problem};
    return plan;
}

void VLGridPlan::measureGaps(const std::vector<double> &along)
{
    std::vector<double> gaps;
    for (size_t k = 1; k < along.size(); ++k)
        gaps.push_back(along[k] - along[k - 1]);
    medianGap_ = median(gaps);
    const auto [low, high] = std::minmax_element(gaps.begin(), gaps.end());
    smallestGap_ = *low;
    largestGap_ = *high;
    // With a median of 2 mm, a gap of 2.03 mm counts as uneven and one of 2.01 mm does not.
    uneven_ = largestGap_ - medianGap_ > gapTolerance * medianGap_ ||
              medianGap_ - smallestGap_ > gapTolerance * medianGap_;
    // gaps[k] lies between slices k and k + 1. A gap this large also exceeds gapTolerance, so a
    // plan with open gaps is always needed.
    for (size_t k = 0; k < gaps.size(); ++k)
        if (gaps[k] > largeGap * medianGap_)
            openGaps_.push_back({k, gaps[k]});
}

// The slope of the positions' sideways drift against their distance along
// the normal, fitted over every slice so that one position rounded
// differently does not read as a tilt.
void VLGridPlan::measureTilt(const VLGridInput &input, const std::vector<double> &along, const Vector &normal)
{
    const size_t count = along.size();
    double meanAlong = 0;
    Vector meanSideways{};
    std::vector<Vector> sideways;
    for (size_t k = 0; k < count; ++k) {
        const Vector offset = minus(input.positions[k], input.positions.front());
        // Taking away the part along the normal leaves only the drift within the slice plane.
        sideways.push_back(minus(offset, scaled(normal, along[k])));
        meanAlong += along[k] / double(count);
        meanSideways = plus(meanSideways, scaled(sideways.back(), 1.0 / double(count)));
    }
    double spread = 0;
    Vector covariance{};
    for (size_t k = 0; k < count; ++k) {
        spread += (along[k] - meanAlong) * (along[k] - meanAlong);
        covariance = plus(covariance, scaled(minus(sideways[k], meanSideways), along[k] - meanAlong));
    }
    // This is the length of the least-squares slope vector: a drift of 0.268 mm per millimetre
    // along the normal gives about 15°.
    const double slope = length(covariance) / spread;
    tiltDegrees_ = std::atan(slope) * 180.0 / M_PI;
    tilted_ = slope > tiltTolerance;
}

std::string VLGridPlan::layOut(const VLGridInput &input, const std::vector<double> &along, const Vector &normal,
                               uint64_t voxelCap)
{
    // Gaps down to 0.3 mm with pixels of 0.5 × 0.7 mm give a step of 0.5 mm.
    const double step = std::max(smallestGap_, std::min(input.columnSpacing, input.rowSpacing));
    const double columnStep = input.columnSpacing, rowStep = input.rowSpacing;
    // Each slice's corner across the rows and down the columns, from the first slice's.
    std::vector<double> across, down;
    for (const Vector &position : input.positions) {
        const Vector offset = minus(position, input.positions.front());
        across.push_back(dot(offset, input.row));
        down.push_back(dot(offset, input.column));
    }
    // The first slice contributes 0 to both lists, so the lows are never positive and the highs
    // never negative.
    const auto [acrossLow, acrossHigh] = std::minmax_element(across.begin(), across.end());
    const auto [downLow, downHigh] = std::minmax_element(down.begin(), down.end());
    // 512 columns at 0.5 mm whose corners range from −3 to 0 mm span 258.5 mm, giving 517 + 1 =
    // 518 voxels: the slice's own 512 and 6 for the shift.
    const double width = voxelsSpanning(*acrossHigh - *acrossLow + double(input.width - 1) * columnStep, columnStep);
    const double height = voxelsSpanning(*downHigh - *downLow + double(input.height - 1) * rowStep, rowStep);
    const double depth = voxelsSpanning(along.back(), step);
    // In doubles first: an absurd geometry must be refused before any size overflows.
    if (!(width * height * depth <= double(voxelCap))) {
        // The negated comparison brings a NaN product here too.
        char text[256];
        std::snprintf(text, sizeof text,
                      "The regular grid for these slices would be %.0f × %.0f × %.0f voxels, more than the %llu "
                      "that can be resampled.",
                      width, height, depth, static_cast<unsigned long long>(voxelCap));
        return text;
    }

    // Each size is at least 1 and their product is within the cap, so none of them alone can
    // exceed it.
    grid_.width = uint64_t(width);
    grid_.height = uint64_t(height);
    grid_.depth = uint64_t(depth);
    grid_.spacing = {columnStep, rowStep, step};
    // Starting at the lowest corner offsets keeps every slice's column and row below non-negative.
    grid_.origin = plus(input.positions.front(),
                        plus(scaled(input.row, *acrossLow), scaled(input.column, *downLow)));
    grid_.direction = {input.row[0],    input.row[1],    input.row[2], input.column[0], input.column[1],
                       input.column[2], normal[0],       normal[1],    normal[2]};
    // With a low of −3 mm and 0.5 mm columns, a slice at 0 mm across starts at column 6. Planes
    // may be fractional: 1.25 mm at a 0.5 mm step is plane 2.5.
    for (size_t k = 0; k < along.size(); ++k)
        slices_.push_back({(across[k] - *acrossLow) / columnStep, (down[k] - *downLow) / rowStep, along[k] / step,
                           false});
    for (const VLGridGap &gap : openGaps_)
        slices_[gap.after].openAfter = true;
    return {};
}

std::string VLGridPlan::status() const
{
    if (!needed())
        return {};
    const std::string grid = formatted(": MPR, 3D and exports resampled to %.2f mm", grid_.spacing[2]);
    // A stack that is both tilted and uneven reports only the tilt here; its open gaps are still
    // listed below.
    std::string text = tilted_ ? formatted("Gantry tilt %.1f°", tiltDegrees_) + grid
                               : formatted("Uneven slice gaps %.2f–%.2f mm", smallestGap_, largestGap_) + grid;
    // Slices are counted from 1 where a reader sees them. A status bar holds
    // a few gaps; the rest are counted.
    constexpr size_t namedGaps = 3;
    for (size_t g = 0; g < openGaps_.size() && g < namedGaps; ++g) {
        char clause[160];
        std::snprintf(clause, sizeof clause, " · a gap of %.1f mm between slices %zu and %zu is left empty",
                      openGaps_[g].size, openGaps_[g].after + 1, openGaps_[g].after + 2);
        text += clause;
    }
    // The size is compared first because the unsigned subtraction would wrap with fewer than three
    // gaps; five gaps leave 2 more.
    const size_t more = openGaps_.size() > namedGaps ? openGaps_.size() - namedGaps : 0;
    if (more == 1)
        text += " · 1 more gap is left empty";
    else if (more > 1)
        text += " · " + std::to_string(more) + " more gaps are left empty";
    return text;
}
