/*
 * Puts the slices of a stack in order and derives the stack's axes, origin and spacing from their
 * headers. When each slice has a usable position and orientation, slices are sorted by their
 * distance along the slice normal; otherwise the whole stack falls back to instance numbers. Each
 * volume of the stack is sorted within its own run of slices, but the geometry is measured on
 * volume 0 alone. Spacing is measured first, then tilt, then a regular grid is planned, because
 * each step builds on the flags and the notice left in the stack by the one before.
 */
#include "VLStackOrder.h"

#include "VLLog.h"
#include "VLSeriesGrouping.h"
#include "VLVector3.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using VLVector3::Vector;
using VLVector3::cross;
using VLVector3::dot;
using VLVector3::length;

// Dereferences the orientation unchecked, so callers must first know that the record has one.
Vector rowOf(const VLHeaderRecord &record)
{
    const std::array<double, 6> &o = *record.orientation;
    return {o[0], o[1], o[2]};
}

Vector columnOf(const VLHeaderRecord &record)
{
    const std::array<double, 6> &o = *record.orientation;
    return {o[3], o[4], o[5]};
}

// A slice without an instance number gets the largest value and so sorts after the numbered ones.
int64_t instanceOf(const VLHeaderRecord &record)
{
    return record.instanceNumber.value_or(std::numeric_limits<int64_t>::max());
}

std::string nameOf(const VLStack &stack)
{
    return "Series " + stack.seriesUID + " stack " + std::to_string(stack.index);
}

void setDirection(VLStack &stack, const Vector &row, const Vector &column, const Vector &normal)
{
    stack.direction = {row[0], row[1], row[2], column[0], column[1], column[2], normal[0], normal[1], normal[2]};
}

// Needs at least one value, since an empty list would index out of bounds. An even count averages
// the two middle values: 1, 2, 4, 5 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Keeps the computed distance along the normal beside its record, so sorting doesn't repeat the
// dot product.
struct Placed {
    double projection;
    VLHeaderRecord record;
};

// Sorts the slices of one volume along the normal, ties by instance number.
std::vector<Placed> placeAlong(std::vector<VLHeaderRecord>::iterator begin, std::vector<VLHeaderRecord>::iterator end,
                               const Vector &normal)
{
    std::vector<Placed> placed;
    // Records are moved out of the range, which holds only moved-from records until the caller
    // stores the ordered ones back.
    for (auto record = begin; record != end; ++record)
        placed.push_back({dot(*record->position, normal), std::move(*record)});
    // The stable sort leaves slices with equal projection and equal instance number in their
    // incoming order.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        if (a.projection != b.projection)
            return a.projection < b.projection;
        return instanceOf(a.record) < instanceOf(b.record);
    });
    return placed;
}

// Needs two or more slices, already sorted, so that there is at least one distance and none is
// negative.
void measureSpacing(VLStack &stack, const std::vector<Placed> &placed)
{
    std::vector<double> distances;
    for (size_t i = 1; i < placed.size(); ++i)
        distances.push_back(placed[i].projection - placed[i - 1].projection);
    // The median keeps one gap from skewing the spacing: distances 2, 2, 2, 6 give 2, where the
    // mean would give 3.
    const double middle = median(distances);
    stack.spacing[2] = middle;
    const auto [low, high] = std::minmax_element(distances.begin(), distances.end());
    if (*high - middle > VLStackOrder::spacingTolerance * middle ||
        middle - *low > VLStackOrder::spacingTolerance * middle) {
        stack.spacingVaries = true;
        char text[256];
        std::snprintf(text, sizeof text, "Slice distances vary from %g to %g mm; using the median %g mm.", *low,
                      *high, middle);
        // Assigns the notice rather than appending, so this must run before detectTilt, which adds
        // its own sentence.
        stack.notice = text;
        vlWarn("%s: %s", nameOf(stack).c_str(), text);
    }
}

// Splits the step from first to last slice into a part along the normal and a sideways rest.
// Without tilt the rest is near zero; 10 mm sideways over 100 mm along gives atan2(10, 100), about
// 5.71 degrees.
void detectTilt(VLStack &stack, const std::vector<Placed> &placed, const Vector &normal)
{
    const Vector &first = *placed.front().record.position;
    const Vector &last = *placed.back().record.position;
    const Vector step{last[0] - first[0], last[1] - first[1], last[2] - first[2]};
    const double along = dot(step, normal);
    const Vector sideways{step[0] - along * normal[0], step[1] - along * normal[1], step[2] - along * normal[2]};
    const double drift = length(sideways);
    // With no extent along the normal, as when all slices share one plane, an angle would mean
    // nothing.
    if (along <= 0.0 || drift <= VLStackOrder::tiltTolerance * along)
        return;
    stack.tilted = true;
    const double degrees = std::atan2(drift, along) * 180.0 / M_PI;
    char text[256];
    std::snprintf(text, sizeof text, "Gantry tilt of %.2f degrees: slices are shown without correction.", degrees);
    if (!stack.notice.empty())
        stack.notice += " ";
    stack.notice += text;
    vlWarn("%s: %s", nameOf(stack).c_str(), text);
}

// Slices that are tilted or unevenly spaced are shown as acquired in the
// single view; the multi-planar panes, 3D and the exports get a regular grid
// worked out from them, and the status bar says so instead of the warnings.
void planGrid(VLStack &stack, const std::vector<Placed> &placed, const Vector &row, const Vector &column)
{
    VLGridInput input;
    for (const Placed &slice : placed)
        input.positions.push_back(*slice.record.position);
    input.row = row;
    input.column = column;
    input.columnSpacing = stack.spacing[0];
    input.rowSpacing = stack.spacing[1];
    input.width = stack.first().columns;
    input.height = stack.first().rows;
    VLResult<VLGridPlan> plan = VLGridPlan::make(input);
    if (!plan.ok()) {
        // A failed plan is logged only for an irregular stack; an even, untilted one loses nothing
        // without a grid.
        if (stack.tilted || stack.spacingVaries)
            vlWarn("%s: no regular grid (%s); the slices are used as acquired.", nameOf(stack).c_str(),
                   plan.failure().reason.c_str());
        return;
    }
    if (!plan.value().needed())
        return;
    // Replaces the spacing and tilt sentences, and must read the status before the plan is moved
    // into the stack.
    stack.notice = plan.value().status();
    vlWarn("%s: %s", nameOf(stack).c_str(), stack.notice.c_str());
    stack.grid = std::move(plan.value());
}

} // namespace

// Rejects a missing position, and any coordinate that is NaN, infinite or beyond absurdPosition in
// either direction.
bool VLStackOrder::usablePosition(const VLHeaderRecord &record)
{
    if (!record.position)
        return false;
    for (const double value : *record.position)
        if (!std::isfinite(value) || std::fabs(value) > absurdPosition)
            return false;
    return true;
}

// One unsuitable slice is enough to rule out position order for the whole stack.
bool VLStackOrder::canOrderByPosition(const VLStack &stack)
{
    return std::all_of(stack.slices.begin(), stack.slices.end(), [](const VLHeaderRecord &record) {
        return usablePosition(record) && VLSeriesGrouping::usableOrientation(record);
    });
}

void VLStackOrder::setPixelSpacing(VLStack &stack)
{
    const std::optional<std::array<double, 2>> &pixel = stack.first().pixelSpacing;
    const bool usable = pixel && std::isfinite((*pixel)[0]) && std::isfinite((*pixel)[1]) && (*pixel)[0] > 0.0 &&
                        (*pixel)[1] > 0.0;
    // The header gives the distance between rows first, then between columns, while spacing starts
    // with the column distance. So 0.5 and 0.8 become spacing 0.8, 0.5; if either is unusable,
    // both become 1.
    stack.spacing[0] = usable ? (*pixel)[1] : 1.0;
    stack.spacing[1] = usable ? (*pixel)[0] : 1.0;
}

void VLStackOrder::arrange(VLStack &stack)
{
    if (stack.slices.empty())
        return;
    // Comes before the ordering because planGrid reads these two spacings.
    setPixelSpacing(stack);
    if (canOrderByPosition(stack))
        arrangeByPosition(stack);
    else
        arrangeByInstance(stack);
}

void VLStackOrder::arrangeByPosition(VLStack &stack)
{
    // Both axes are copied out before the loop, as placeAlong moves the records they come from.
    const Vector row = rowOf(stack.first());
    const Vector column = columnOf(stack.first());
    Vector normal = cross(row, column);
    const double size = length(normal);
    // Scaled to unit length so that projections are true distances in the units of the positions.
    normal = {normal[0] / size, normal[1] / size, normal[2] / size};
    const size_t depth = stack.depth();
    std::vector<Placed> placed;
    std::vector<VLHeaderRecord> arranged;
    arranged.reserve(stack.slices.size());
    for (size_t volume = 0; volume < stack.volumeCount; ++volume) {
        // Volumes lie one after another, depth slices each: with depth 20, volume 2 covers slices
        // 40 to 59.
        const auto begin = stack.slices.begin() + static_cast<std::ptrdiff_t>(volume * depth);
        std::vector<Placed> ordered = placeAlong(begin, begin + static_cast<std::ptrdiff_t>(depth), normal);
        // Volume 0's records stay in placed too: they measure the geometry.
        for (Placed &slice : ordered) {
            if (volume == 0)
                arranged.push_back(slice.record);
            else
                arranged.push_back(std::move(slice.record));
        }
        if (volume == 0)
            placed = std::move(ordered);
    }
    stack.order = VLStack::Order::Position;
    setDirection(stack, row, column, normal);
    stack.origin = *placed.front().record.position;
    if (placed.size() > 1) {
        measureSpacing(stack, placed);
        detectTilt(stack, placed, normal);
        planGrid(stack, placed, row, column);
    } else {
        const std::optional<double> &between = placed.front().record.spacingBetweenSlices;
        // A lone slice has no neighbour to measure, so the header's spacing is used if finite and
        // positive, else 1.
        stack.spacing[2] = between && std::isfinite(*between) && *between > 0.0 ? *between : 1.0;
    }
    stack.slices = std::move(arranged);
}

// Sorts each volume by instance number and takes the geometry from the headers, measuring no
// distances and planning no grid.
void VLStackOrder::arrangeByInstance(VLStack &stack)
{
    const size_t depth = stack.depth();
    for (size_t volume = 0; volume < stack.volumeCount; ++volume) {
        const auto begin = stack.slices.begin() + static_cast<std::ptrdiff_t>(volume * depth);
        std::stable_sort(begin, begin + static_cast<std::ptrdiff_t>(depth),
                         [](const VLHeaderRecord &a, const VLHeaderRecord &b) { return instanceOf(a) < instanceOf(b); });
    }
    stack.order = VLStack::Order::Instance;
    // Taken after the sort, so axes, origin and slice spacing come from the slice with the lowest
    // instance number in volume 0.
    const VLHeaderRecord &first = stack.first();
    const bool anyPosition = std::any_of(stack.slices.begin(), stack.slices.end(),
                                         [](const VLHeaderRecord &record) { return record.position.has_value(); });
    if (anyPosition && stack.slices.size() > 1)
        vlWarn("%s: positions or orientations are missing or unusable; slices follow their instance numbers.",
               nameOf(stack).c_str());
    // Axes and origin are checked separately; whichever is unusable leaves the stack's existing
    // value untouched.
    if (VLSeriesGrouping::usableOrientation(first)) {
        const Vector row = rowOf(first);
        const Vector column = columnOf(first);
        setDirection(stack, row, column, cross(row, column));
    }
    if (usablePosition(first))
        stack.origin = *first.position;
    const std::optional<double> &between = first.spacingBetweenSlices;
    stack.spacing[2] = between && std::isfinite(*between) && *between > 0.0 ? *between : 1.0;
}
