#include "VLGridResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Vector = std::array<double, 3>;

const double degree = M_PI / 180.0;

// The acquired slices of input, sample (x, y) of slice k given by value.
VLData acquiredOf(const VLGridInput &input, const std::function<int16_t(size_t, uint64_t, uint64_t)> &value)
{
    std::vector<int16_t> samples;
    for (size_t k = 0; k < input.positions.size(); ++k)
        for (uint64_t y = 0; y < input.height; ++y)
            for (uint64_t x = 0; x < input.width; ++x)
                samples.push_back(value(k, x, y));
    VLData volume;
    volume.setWidth(input.width);
    volume.setHeight(input.height);
    volume.setDepth(input.positions.size());
    volume.setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(int16_t)));
    volume.setValueMap({0.5, -100.0});
    return volume;
}

// Where pixel (x, y) of slice k lies in patient space.
Vector acquiredPoint(const VLGridInput &input, size_t k, double x, double y)
{
    Vector p;
    for (int a = 0; a < 3; ++a)
        p[a] = input.positions[k][a] + x * input.columnSpacing * input.row[a] + y * input.rowSpacing * input.column[a];
    return p;
}

Vector gridPoint(const VLGrid &grid, double i, double j, double plane)
{
    Vector p;
    for (int a = 0; a < 3; ++a)
        p[a] = grid.origin[a] + i * grid.spacing[0] * grid.direction[a] + j * grid.spacing[1] * grid.direction[3 + a] +
               plane * grid.spacing[2] * grid.direction[6 + a];
    return p;
}

int16_t sampleAt(const VLData &volume, uint64_t i, uint64_t j, uint64_t plane)
{
    const auto *samples = reinterpret_cast<const int16_t *>(volume.data()->data());
    return samples[(plane * volume.height() + j) * volume.width() + i];
}

// A tilted gantry (see GridPlanTest), with pixels as tall as each slice's
// shift down its columns when wholeRows is set.
VLGridInput gantry(double angle, double step, size_t count, uint64_t size, double pixel)
{
    VLGridInput input;
    for (size_t k = 0; k < count; ++k)
        input.positions.push_back({-20.0, 30.0, double(k) * step});
    input.row = {1, 0, 0};
    input.column = {0, std::cos(angle), std::sin(angle)};
    input.columnSpacing = pixel;
    input.rowSpacing = pixel;
    input.width = size;
    input.height = size;
    return input;
}

VLGridInput axialAt(const std::vector<double> &z, uint64_t size = 16)
{
    VLGridInput input;
    for (const double distance : z)
        input.positions.push_back({5.0, -7.0, distance});
    input.row = {1, 0, 0};
    input.column = {0, 1, 0};
    input.columnSpacing = 1.0;
    input.rowSpacing = 1.0;
    input.width = size;
    input.height = size;
    return input;
}

std::shared_ptr<VLData> resampled(const VLData &acquired, const VLGridPlan &plan, size_t threads = 2)
{
    const VLResult<std::shared_ptr<VLData>> grid = VLGridResample::resample(acquired, plan, threads);
    EXPECT_TRUE(grid.ok()) << grid.failure().reason;
    return grid.ok() ? grid.value() : nullptr;
}

// One bright pixel per slice, on a line through the stack: after resampling,
// each plane's brightest voxel lies where that slice's bright pixel lay, in
// patient space. The slices are 2 mm apart along the table and each lies one
// pixel further down its columns than the one before, so the bright pixel of
// a plane that meets a slice lands on one grid voxel.
TEST(GridResampleTest, PutsAFeatureAtItsPatientPosition)
{
    const double angle = 30 * degree, step = 2.0;
    const VLGridInput input = gantry(angle, step, 12, 24, step * std::sin(angle));
    const auto brightX = [](size_t k) { return uint64_t(3 + k); };
    const auto brightY = [](size_t k) { return uint64_t(20 - k); };
    const VLData acquired = acquiredOf(input, [&](size_t k, uint64_t x, uint64_t y) {
        if (k == 11 && x == 23 && y == 23)
            return int16_t(-1000);
        return int16_t(x == brightX(k) && y == brightY(k) ? 3000 : 10);
    });
    const VLGridPlan plan = VLGridPlan::make(input).value();
    ASSERT_TRUE(plan.tilted());
    const std::shared_ptr<VLData> grid = resampled(acquired, plan);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->depth(), 12u);
    for (size_t k = 0; k < input.positions.size(); ++k) {
        uint64_t bestI = 0, bestJ = 0;
        for (uint64_t j = 0; j < grid->height(); ++j)
            for (uint64_t i = 0; i < grid->width(); ++i)
                if (sampleAt(*grid, i, j, k) > sampleAt(*grid, bestI, bestJ, k))
                    bestI = i, bestJ = j;
        EXPECT_EQ(sampleAt(*grid, bestI, bestJ, k), 3000) << "plane " << k;
        const Vector found = gridPoint(plan.grid(), double(bestI), double(bestJ), double(k));
        const Vector expected = acquiredPoint(input, k, double(brightX(k)), double(brightY(k)));
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(found[a], expected[a], 1e-9) << "plane " << k << " axis " << a;
    }
    // Each slice lies one row further down the grid than the one before: the
    // grid's last row is beyond the first slice, its first beyond the last,
    // and there the grid holds air, the stack's lowest sample.
    ASSERT_EQ(grid->height(), 35u);
    EXPECT_EQ(sampleAt(*grid, 5, 0, 0), 10);
    EXPECT_EQ(sampleAt(*grid, 5, 34, 0), -1000);
    EXPECT_EQ(sampleAt(*grid, 5, 0, 11), -1000);
    EXPECT_EQ(sampleAt(*grid, 5, 34, 11), 10);
}

// Values that grow linearly in patient space are reproduced exactly wherever
// the grid point lies within both slices that bracket it: along the normal
// and across the pixels, the interpolation is linear, for any tilt and gaps.
TEST(GridResampleTest, ReproducesALinearFieldInsideTheSlices)
{
    const auto field = [](const Vector &p) { return 2.0 * p[0] - 3.0 * p[1] + 5.0 * p[2] + 100.0; };
    struct Stack {
        const char *name;
        VLGridInput input;
    };
    VLGridInput uneven = gantry(12 * degree, 1.0, 8, 20, 0.7);
    for (size_t k = 5; k < uneven.positions.size(); ++k)
        uneven.positions[k][2] += 1.3;
    const Stack stacks[] = {
        {"tilted by 17 degrees", gantry(17 * degree, 1.5, 10, 20, 0.8)},
        {"tilted with an uneven gap", uneven},
        {"uneven gaps", axialAt({0, 1, 2, 5, 6, 6.5})},
    };
    for (const Stack &s : stacks) {
        SCOPED_TRACE(s.name);
        const VLData acquired = acquiredOf(s.input, [&](size_t k, uint64_t x, uint64_t y) {
            return int16_t(std::lround(field(acquiredPoint(s.input, k, double(x), double(y)))));
        });
        const VLGridPlan plan = VLGridPlan::make(s.input).value();
        const std::shared_ptr<VLData> grid = resampled(acquired, plan);
        ASSERT_TRUE(grid);
        size_t checked = 0;
        for (uint64_t z = 0; z < grid->depth(); ++z)
            for (uint64_t j = 0; j < grid->height(); ++j)
                for (uint64_t i = 0; i < grid->width(); ++i) {
                    // Inside every slice's footprint, with a pixel to spare.
                    bool inside = double(z) <= plan.slices().back().plane;
                    for (const VLGridSlice &slice : plan.slices())
                        inside = inside && double(i) - slice.column >= 1 && double(j) - slice.row >= 1 &&
                                 double(i) - slice.column <= double(s.input.width) - 2 &&
                                 double(j) - slice.row <= double(s.input.height) - 2;
                    if (!inside)
                        continue;
                    ++checked;
                    // Each slice's samples were rounded, so up to one off.
                    const double expected = field(gridPoint(plan.grid(), double(i), double(j), double(z)));
                    ASSERT_NEAR(sampleAt(*grid, i, j, z), expected, 1.0) << i << ", " << j << ", " << z;
                }
        EXPECT_GT(checked, 100u);
    }
}

// Gaps of 1, 1, 3 and 1 mm: a 1 mm grid, the acquired planes kept as they
// were, and the two planes inside the 3 mm gap a third and two thirds of the
// way between its slices.
TEST(GridResampleTest, InterpolatesAcrossAnUnevenGap)
{
    const VLGridInput input = axialAt({0, 1, 2, 5, 6});
    const int16_t values[] = {100, 200, 300, 900, 50};
    const VLData acquired = acquiredOf(input, [&](size_t k, uint64_t, uint64_t) { return values[k]; });
    const VLGridPlan plan = VLGridPlan::make(input).value();
    const std::shared_ptr<VLData> grid = resampled(acquired, plan);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->depth(), 7u);
    EXPECT_EQ(grid->width(), 16u);
    EXPECT_EQ(grid->height(), 16u);
    const int16_t expected[] = {100, 200, 300, 500, 700, 900, 50};
    for (uint64_t z = 0; z < 7; ++z)
        for (uint64_t j = 0; j < 16; ++j)
            for (uint64_t i = 0; i < 16; ++i)
                ASSERT_EQ(sampleAt(*grid, i, j, z), expected[z]) << i << ", " << j << ", " << z;
}

// Where only one of the two bracketing slices reaches a point (the edge of a
// stack whose slices shift sideways), that slice alone gives the value;
// where neither does, the point is air.
TEST(GridResampleTest, TakesTheOneSliceThatReachesAnEdge)
{
    VLGridInput input = axialAt({0, 1, 3});
    input.positions[2][0] += 4.0;
    const int16_t values[] = {100, 200, 400};
    const VLData acquired = acquiredOf(input, [&](size_t k, uint64_t x, uint64_t y) {
        return int16_t(k == 0 && x == 0 && y == 0 ? -500 : values[k]);
    });
    const VLGridPlan plan = VLGridPlan::make(input).value();
    const std::shared_ptr<VLData> grid = resampled(acquired, plan);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->width(), 20u);
    ASSERT_EQ(grid->depth(), 4u);
    for (uint64_t i = 0; i < 20; ++i) {
        EXPECT_EQ(sampleAt(*grid, i, 8, 0), i < 16 ? 100 : -500) << i;
        EXPECT_EQ(sampleAt(*grid, i, 8, 1), i < 16 ? 200 : -500) << i;
        EXPECT_EQ(sampleAt(*grid, i, 8, 2), i < 4 ? 200 : i < 16 ? 300 : 400) << i;
        EXPECT_EQ(sampleAt(*grid, i, 8, 3), i < 4 ? -500 : 400) << i;
    }
}

// A block of missing slices stays at the lowest sample, and beyond the last
// slice (a grid not a whole number of steps deep) too.
TEST(GridResampleTest, LeavesAnOpenGapAtTheLowestSample)
{
    std::vector<double> z;
    for (size_t k = 0; k < 6; ++k)
        z.push_back(double(k));
    for (size_t k = 0; k < 6; ++k)
        z.push_back(20.0 + double(k) + (k == 5 ? 0.5 : 0.0));
    const VLGridInput input = axialAt(z, 8);
    const VLData acquired = acquiredOf(input, [](size_t k, uint64_t x, uint64_t y) {
        return int16_t(k == 3 && x == 2 && y == 5 ? -1024 : 400 + int(k));
    });
    const VLGridPlan plan = VLGridPlan::make(input).value();
    ASSERT_EQ(plan.openGaps().size(), 1u);
    const std::shared_ptr<VLData> grid = resampled(acquired, plan);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->depth(), 27u);
    for (uint64_t plane = 0; plane < grid->depth(); ++plane) {
        const bool open = (plane > 5 && plane < 20) || plane == 26;
        const int16_t expected = open ? -1024 : int16_t(400 + (plane < 6 ? plane : plane - 14));
        EXPECT_EQ(sampleAt(*grid, 7, 7, plane), expected) << "plane " << plane;
    }
    // Half-way into the last, wider gap.
    EXPECT_EQ(sampleAt(*grid, 0, 0, 25), 411);
}

TEST(GridResampleTest, DescribesTheGridAndKeepsTheValueMap)
{
    const VLGridInput input = gantry(15 * degree, 1.2, 6, 10, 0.6);
    const VLData acquired = acquiredOf(input, [](size_t, uint64_t x, uint64_t) { return int16_t(x); });
    const VLGridPlan plan = VLGridPlan::make(input).value();
    const std::shared_ptr<VLData> grid = resampled(acquired, plan);
    ASSERT_TRUE(grid);
    const VLGrid &g = plan.grid();
    EXPECT_EQ(grid->width(), g.width);
    EXPECT_EQ(grid->height(), g.height);
    EXPECT_EQ(grid->depth(), g.depth);
    EXPECT_EQ(grid->cellspaceX(), g.spacing[0]);
    EXPECT_EQ(grid->cellspaceY(), g.spacing[1]);
    EXPECT_EQ(grid->cellspaceZ(), g.spacing[2]);
    EXPECT_EQ(grid->origin(), g.origin);
    EXPECT_EQ(grid->direction(), g.direction);
    EXPECT_FALSE(grid->nominalDirection());
    EXPECT_TRUE(grid->hasPatientOrientation());
    EXPECT_EQ(grid->valueMap().slope, 0.5);
    EXPECT_EQ(grid->valueMap().intercept, -100.0);
    EXPECT_EQ(grid->data()->size(), g.voxels() * sizeof(int16_t));
}

TEST(GridResampleTest, SameGridOnOneThreadAsOnSeveral)
{
    const VLGridInput input = gantry(22 * degree, 0.9, 30, 40, 0.45);
    const VLData acquired = acquiredOf(input, [](size_t k, uint64_t x, uint64_t y) {
        return int16_t((x * 131 + y * 17 + k * 1031) % 4001 - 1000);
    });
    const VLGridPlan plan = VLGridPlan::make(input).value();
    const std::shared_ptr<VLData> one = resampled(acquired, plan, 1);
    const std::shared_ptr<VLData> several = resampled(acquired, plan, 4);
    ASSERT_TRUE(one && several);
    ASSERT_EQ(one->data()->size(), several->data()->size());
    EXPECT_EQ(0, std::memcmp(one->data()->data(), several->data()->data(), one->data()->size()));
}

TEST(GridResampleTest, RefusesAVolumeThePlanDoesNotDescribe)
{
    const VLGridInput even = axialAt({0, 1, 2});
    const VLGridInput uneven = axialAt({0, 1, 3});
    const VLData acquired = acquiredOf(uneven, [](size_t, uint64_t, uint64_t) { return int16_t(1); });
    VLData shallow = acquired;
    shallow.setDepth(2);
    VLData unloaded = acquired;
    unloaded.setData(VLBytes::copyOf(acquired.data()->data(), 100));
    const VLGridPlan unevenPlan = VLGridPlan::make(uneven).value();
    struct Refused {
        const char *name;
        const VLData &volume;
        VLGridPlan plan;
        const char *reason;
    } cases[] = {
        {"no grid needed", acquired, VLGridPlan::make(even).value(), "need no regular grid"},
        {"other slices", shallow, unevenPlan, "not the slices"},
        {"samples missing", unloaded, unevenPlan, "not all loaded"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        const VLResult<std::shared_ptr<VLData>> grid = VLGridResample::resample(c.volume, c.plan);
        ASSERT_FALSE(grid.ok());
        EXPECT_NE(grid.failure().reason.find(c.reason), std::string::npos) << grid.failure().reason;
    }
}

TEST(GridResampleTest, FindsTheLowestSample)
{
    const VLGridInput input = axialAt({0, 1, 3}, 5);
    const VLData acquired = acquiredOf(input, [](size_t k, uint64_t x, uint64_t y) {
        return int16_t(k == 2 && x == 4 && y == 4 ? -32768 : 7);
    });
    EXPECT_EQ(VLGridResample::lowestSample(acquired, 2), -32768);
    EXPECT_EQ(VLGridResample::lowestSample(VLData(), 2), 0);
}

} // namespace
