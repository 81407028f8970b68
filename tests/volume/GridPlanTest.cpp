/*
 * Checks the plan that turns a stack of acquired slices into a regular voxel grid. Helpers build
 * slice positions from distances along z or from a tilted gantry; VLGridPlan::make then either
 * refuses the input with a reason or returns a plan that says whether a grid is needed, its
 * geometry, where each slice lies in it and which gaps stay open. One table, gridCases, feeds two
 * tests: the first compares the grid with worked values, the second puts each slice back into
 * patient space to see that the two agree.
 */
#include "VLGridPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Vector = std::array<double, 3>;

const double degree = M_PI / 180.0;

// Slices of 64 × 64 pixels of 0.5 mm, axial unless the case tilts the
// column cosine, at the given positions.
VLGridInput slicesAt(std::vector<Vector> positions, Vector column = {0, 1, 0}, double pixel = 0.5)
{
    VLGridInput input;
    input.positions = std::move(positions);
    input.row = {1, 0, 0};
    input.column = column;
    input.columnSpacing = pixel;
    input.rowSpacing = pixel;
    input.width = 64;
    input.height = 64;
    return input;
}

// Positions along z at the given distances from the first, each moved
// sideways along y by shift mm per mm along z.
std::vector<Vector> alongZ(const std::vector<double> &z, double shift = 0)
{
    std::vector<Vector> positions;
    for (const double distance : z)
        positions.push_back({-16.0, 20.0 + shift * distance, -40.0 + distance});
    return positions;
}

std::vector<double> evenly(size_t count, double gap)
{
    // Each distance is k × gap instead of a running sum, so rounding errors do not add up along
    // the stack.
    std::vector<double> z;
    for (size_t k = 0; k < count; ++k)
        z.push_back(double(k) * gap);
    return z;
}

// A gantry tilted by angle about the row axis: the table moves along z by
// step, the image planes lean with it, so each slice lies step·sin(angle)
// further down its own columns than the one before.
VLGridInput gantry(double angle, double step, size_t count, double pixel = 0.5)
{
    std::vector<Vector> positions;
    for (size_t k = 0; k < count; ++k)
        positions.push_back({0.0, 0.0, double(k) * step});
    // The normal is row × column = (0, -sin, cos), so a table step along z moves step·cos(angle)
    // through the planes. For 1.25 mm at 18.5° that is 1.19 mm, the step the grid takes.
    return slicesAt(positions, {0, std::cos(angle), std::sin(angle)}, pixel);
}

struct GridCase {
    const char *name;
    VLGridInput input;
    bool tilted;
    bool uneven;
    double tiltDegrees;
    double step;
    // Left at 0 where no grid is needed; the test stops before it compares them.
    uint64_t width, height, depth;
    Vector origin;
    const char *status;
};

std::vector<GridCase> gridCases()
{
    const double t20 = std::tan(20 * degree);
    // A grid has as many steps as it needs to reach the last slice, plus one plane: 1.8 mm at 0.5
    // mm is 3.6 steps, rounded up to 4, so 5 planes. The tilted gantry slides 39 × 1.25 × sin
    // 18.5° = 15.5 mm down its columns, 30.9 rows of 0.5 mm, so its height is 64 + 31 = 95.
    return {
        {"even axial stack", slicesAt(alongZ(evenly(10, 2.0))), false, false, 0, 0, 0, 0, 0, {}, ""},
        // Down the columns by tan 20° mm per mm: the footprints grow the grid's
        // height by 18 × tan 20° mm, 13.1 rows, rounded up.
        {"shifted along the columns", slicesAt(alongZ(evenly(10, 2.0), t20)), true, false, 20, 2.0, 64, 78, 10,
         {-16, 20, -40}, "Gantry tilt 20.0°: MPR, 3D and exports resampled to 2.00 mm"},
        // Shifted up the columns, the grid starts at the last slice's row.
        {"shifted up the columns", slicesAt(alongZ(evenly(10, 2.0), -t20)), true, false, 20, 2.0, 64, 78, 10,
         {-16, 20 - 18 * t20, -40}, "Gantry tilt 20.0°: MPR, 3D and exports resampled to 2.00 mm"},
        // A tilted gantry: slices 1.25 cos 18.5° mm apart along their normal.
        {"tilted gantry", gantry(18.5 * degree, 1.25, 40), true, false, 18.5, 1.25 * std::cos(18.5 * degree), 64,
         95, 40, {0, 0, 0}, "Gantry tilt 18.5°: MPR, 3D and exports resampled to 1.19 mm"},
        {"uneven gaps", slicesAt(alongZ({0, 1, 2, 5, 6})), false, true, 0, 1.0, 64, 64, 7, {-16, 20, -40},
         "Uneven slice gaps 1.00–3.00 mm: MPR, 3D and exports resampled to 1.00 mm"},
        // The smallest gap is finer than the pixels: the grid stops at the pixels.
        {"gap finer than the pixels", slicesAt(alongZ({0, 0.3, 0.8, 1.3, 1.8})), false, true, 0, 0.5, 64, 64, 5,
         {-16, 20, -40}, "Uneven slice gaps 0.30–0.50 mm: MPR, 3D and exports resampled to 0.50 mm"},
        // Not a whole number of steps deep: one more plane reaches the last slice.
        {"depth rounded up", slicesAt(alongZ({0, 1, 2, 3.5})), false, true, 0, 1.0, 64, 64, 5, {-16, 20, -40},
         "Uneven slice gaps 1.00–1.50 mm: MPR, 3D and exports resampled to 1.00 mm"},
        {"gaps within one percent", slicesAt(alongZ({0, 1, 2.005, 3.005})), false, false, 0, 0, 0, 0, 0, {}, ""},
    };
}

TEST(GridPlanTest, WorksOutTheGridFromTheGeometry)
{
    for (const GridCase &c : gridCases()) {
        SCOPED_TRACE(c.name);
        const VLResult<VLGridPlan> made = VLGridPlan::make(c.input);
        ASSERT_TRUE(made.ok()) << made.failure().reason;
        const VLGridPlan &plan = made.value();
        EXPECT_EQ(plan.needed(), c.tilted || c.uneven);
        EXPECT_EQ(plan.tilted(), c.tilted);
        EXPECT_EQ(plan.uneven(), c.uneven);
        EXPECT_NEAR(plan.tiltDegrees(), c.tiltDegrees, 1e-9);
        EXPECT_EQ(plan.status(), c.status);
        if (!plan.needed()) {
            // An even, upright stack needs no resampling: the plan carries an empty grid, and
            // there is no geometry to compare.
            EXPECT_EQ(plan.grid().voxels(), 0u);
            continue;
        }
        const VLGrid &grid = plan.grid();
        EXPECT_NEAR(grid.spacing[2], c.step, 1e-9);
        EXPECT_EQ(grid.spacing[0], c.input.columnSpacing);
        EXPECT_EQ(grid.spacing[1], c.input.rowSpacing);
        EXPECT_EQ(grid.width, c.width);
        EXPECT_EQ(grid.height, c.height);
        EXPECT_EQ(grid.depth, c.depth);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(grid.origin[a], c.origin[a], 1e-9) << "axis " << a;
        // Row and column kept, the third axis their normal.
        const Vector &row = c.input.row, &column = c.input.column;
        // Row × column gives a right-handed set of axes. The grid's direction holds them in turn:
        // elements 0–2 row, 3–5 column, 6–8 normal.
        const Vector normal{row[1] * column[2] - row[2] * column[1], row[2] * column[0] - row[0] * column[2],
                            row[0] * column[1] - row[1] * column[0]};
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(grid.direction[a], row[a], 1e-12);
            EXPECT_NEAR(grid.direction[3 + a], column[a], 1e-12);
            EXPECT_NEAR(grid.direction[6 + a], normal[a], 1e-12);
        }
        ASSERT_EQ(plan.slices().size(), c.input.positions.size());
        // The depth is rounded up, so the last slice may lie short of the last plane: at 3.5 mm
        // with a 1 mm step it sits at 3.5 among planes 0 to 4.
        EXPECT_NEAR(plan.slices().back().plane, double(c.depth - 1), 1.0);
    }
}

// Every acquired slice's corner, placed by the plan in grid voxels, is where
// its Image Position says.
TEST(GridPlanTest, PlacesEachSliceAtItsPosition)
{
    for (const GridCase &c : gridCases()) {
        const VLGridPlan plan = VLGridPlan::make(c.input).value();
        if (!plan.needed())
            continue;
        SCOPED_TRACE(c.name);
        const VLGrid &g = plan.grid();
        for (size_t k = 0; k < plan.slices().size(); ++k) {
            const VLGridSlice &s = plan.slices()[k];
            // The grid starts at the smallest column and row offset among the slices, so no offset
            // is negative beyond rounding. In the stack shifted up the columns, the last slice has
            // row 0 and the first row 13.1.
            EXPECT_GE(s.column, -1e-9);
            EXPECT_GE(s.row, -1e-9);
            for (int a = 0; a < 3; ++a) {
                // Offsets are fractional voxels; times the spacing they become mm along the grid's
                // axes. With planes 0.5 mm apart, the slice at 0.8 mm has plane 1.6, and 1.6 × 0.5
                // gives 0.8 back.
                const double placed = g.origin[a] + s.column * g.spacing[0] * g.direction[a] +
                                      s.row * g.spacing[1] * g.direction[3 + a] +
                                      s.plane * g.spacing[2] * g.direction[6 + a];
                EXPECT_NEAR(placed, c.input.positions[k][a], 1e-9) << "slice " << k << " axis " << a;
            }
        }
    }
}

TEST(GridPlanTest, LeavesALargeGapOpenAndSaysWhere)
{
    // Forty slices at 0 … 39 mm, then ten from 64 mm on. The 25 mm hole is reported as open,
    // whereas the 3 mm gap in gridCases is not.
    std::vector<double> z = evenly(40, 1.0);
    for (size_t k = 0; k < 10; ++k)
        z.push_back(39.0 + 25.0 + double(k));
    const VLGridPlan plan = VLGridPlan::make(slicesAt(alongZ(z))).value();
    ASSERT_TRUE(plan.needed());
    ASSERT_EQ(plan.openGaps().size(), 1u);
    EXPECT_EQ(plan.openGaps()[0].after, 39u);
    EXPECT_NEAR(plan.openGaps()[0].size, 25.0, 1e-9);
    for (size_t k = 0; k < plan.slices().size(); ++k)
        EXPECT_EQ(plan.slices()[k].openAfter, k == 39) << k;
    EXPECT_EQ(plan.status(), "Uneven slice gaps 1.00–25.00 mm: MPR, 3D and exports resampled to 1.00 mm"
                             " · a gap of 25.0 mm between slices 40 and 41 is left empty");
}

TEST(GridPlanTest, AddsTheGapToTheTiltAndCountsGapsBeyondThree)
{
    std::vector<double> z;
    // Each block ends 29 mm after it starts and the next starts at 60 mm, which leaves 31 mm. Five
    // blocks have four such gaps; the status spells out three and counts the rest, and the tilt
    // takes the place of the uneven-gap text.
    for (size_t block = 0; block < 5; ++block)
        for (size_t k = 0; k < 30; ++k)
            z.push_back(double(block) * 60.0 + double(k));
    const VLGridPlan plan = VLGridPlan::make(slicesAt(alongZ(z, std::tan(10 * degree)))).value();
    EXPECT_EQ(plan.openGaps().size(), 4u);
    EXPECT_EQ(plan.status(), "Gantry tilt 10.0°: MPR, 3D and exports resampled to 1.00 mm"
                             " · a gap of 31.0 mm between slices 30 and 31 is left empty"
                             " · a gap of 31.0 mm between slices 60 and 61 is left empty"
                             " · a gap of 31.0 mm between slices 90 and 91 is left empty"
                             " · 1 more gap is left empty");
}

TEST(GridPlanTest, OneSliceNeedsNoGrid)
{
    const VLResult<VLGridPlan> plan = VLGridPlan::make(slicesAt(alongZ({0})));
    ASSERT_TRUE(plan.ok());
    EXPECT_FALSE(plan.value().needed());
    EXPECT_EQ(plan.value().status(), "");
}

TEST(GridPlanTest, RefusesWhatCannotBeAGrid)
{
    const double nan = std::nan("");
    // Gaps of 1 and 2 mm need a grid, so these inputs are refused for the one value changed in
    // each, on a stack that would otherwise get a plan.
    VLGridInput zeroSpacing = slicesAt(alongZ({0, 1, 3}));
    zeroSpacing.rowSpacing = 0;
    VLGridInput skewed = slicesAt(alongZ({0, 1, 3}), {0.5, 1, 0});
    VLGridInput noPixels = slicesAt(alongZ({0, 1, 3}));
    noPixels.width = 0;
    struct Refused {
        const char *name;
        VLGridInput input;
        uint64_t cap;
        // A part of the expected reason is enough; the first case gives the whole text. There,
        // 100000 mm at 0.5 mm a pixel is 200000 columns, plus the slice's own 64.
        const char *reason;
    } cases[] = {
        {"sideways by 100 m", slicesAt({{0, 0, 0}, {5e4, 5e4, 1}, {1e5, 1e5, 2}}), VLGridPlan::defaultVoxelCap,
         "The regular grid for these slices would be 200064 × 200064 × 3 voxels, more than the 1073741824 that can be "
         "resampled."},
        {"deeper than the cap", slicesAt(alongZ({0, 1, 3})), 64 * 64 * 3, "more than the 12288"},
        {"not in order", slicesAt(alongZ({0, 2, 1})), VLGridPlan::defaultVoxelCap, "not in order"},
        {"two in one plane", slicesAt(alongZ({0, 1, 1})), VLGridPlan::defaultVoxelCap, "not in order"},
        {"position not a number", slicesAt(alongZ({0, nan, 3})), VLGridPlan::defaultVoxelCap, "not a number"},
        {"cosines not perpendicular", skewed, VLGridPlan::defaultVoxelCap, "perpendicular"},
        {"zero spacing", zeroSpacing, VLGridPlan::defaultVoxelCap, "pixel spacing"},
        {"no pixels", noPixels, VLGridPlan::defaultVoxelCap, "no pixels"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.name);
        const VLResult<VLGridPlan> plan = VLGridPlan::make(c.input, c.cap);
        ASSERT_FALSE(plan.ok());
        EXPECT_NE(plan.failure().reason.find(c.reason), std::string::npos) << plan.failure().reason;
    }
    // Just within the cap is fine.
    EXPECT_TRUE(VLGridPlan::make(slicesAt(alongZ({0, 1, 3})), 64 * 64 * 4).ok());
}

} // namespace
