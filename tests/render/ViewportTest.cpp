/*
 * Checks how an area is split into a grid of cells and how a stack finds its slices in patient
 * space. One table of layouts drives the parameterised test, which goes from text to layout to
 * cells and back from a pixel to its cell. The same table is counted against the list of kinds, so
 * a new kind needs a row here too. The viewport tests start from one hand-placed stack and change
 * a single property where they need another case.
 */
#include "VLViewport.h"
#include "VLViewportLayout.h"
#include "ViewportFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using Cell = VLViewportLayout::Cell;

struct LayoutCase {
    const char *text;
    int rows;
    int columns;
    std::vector<Cell> cells; // of 801 × 600
};

// Named by its text in test listings, not by its bytes.
void PrintTo(const LayoutCase &c, std::ostream *out)
{
    *out << c.text;
}

// The odd width shows where a spare pixel goes: two columns of 801 become 400 and 401, the last
// taking the remainder, while three columns divide evenly into 267 each.
const LayoutCase layoutCases[] = {
    {"1x1", 1, 1, {{0, 0, 801, 600}}},
    {"1x2", 1, 2, {{0, 0, 400, 600}, {400, 0, 401, 600}}},
    {"2x1", 2, 1, {{0, 0, 801, 300}, {0, 300, 801, 300}}},
    {"2x2", 2, 2, {{0, 0, 400, 300}, {400, 0, 401, 300}, {0, 300, 400, 300}, {400, 300, 401, 300}}},
    {"1x3", 1, 3, {{0, 0, 267, 600}, {267, 0, 267, 600}, {534, 0, 267, 600}}},
    {"3x1", 3, 1, {{0, 0, 801, 200}, {0, 200, 801, 200}, {0, 400, 801, 200}}},
};

class ViewportLayoutCells : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ViewportLayoutCells, TileTheAreaInReadingOrder)
{
    const LayoutCase &c = GetParam();
    const std::optional<VLViewportLayout> layout = VLViewportLayout::parse(c.text);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->text(), c.text);
    EXPECT_EQ(layout->rows(), c.rows);
    EXPECT_EQ(layout->columns(), c.columns);
    EXPECT_EQ(layout->count(), c.cells.size());
    EXPECT_EQ(layout->cells(801, 600), c.cells);
    // The centre of each cell, and its corners, find that cell.
    for (size_t i = 0; i < c.cells.size(); ++i) {
        const Cell &cell = c.cells[i];
        EXPECT_EQ(layout->cellAt(801, 600, cell.x + cell.width / 2, cell.y + cell.height / 2), i);
        EXPECT_EQ(layout->cellAt(801, 600, cell.x, cell.y), i);
        // The last pixel belongs to the cell but the one after it does not: in 1x2, x = 399 is
        // still cell 0 and x = 400 is cell 1.
        EXPECT_EQ(layout->cellAt(801, 600, cell.x + cell.width - 1, cell.y + cell.height - 1), i);
    }
    // One step beyond each edge; 801 and 600 are the first coordinates past the last column and
    // row.
    for (const auto &[x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {801, 0}, {0, 600}})
        EXPECT_FALSE(layout->cellAt(801, 600, x, y)) << x << "," << y;
}

// Test names may hold only letters, digits and underscores and must be unique, so the texts in the
// table must be as well; 1x2 becomes L1x2.
INSTANTIATE_TEST_SUITE_P(Kinds, ViewportLayoutCells, ::testing::ValuesIn(layoutCases),
                         [](const auto &info) { return std::string("L") + info.param.text; });

TEST(ViewportLayout, EveryKindHasItsText)
{
    // Fails when a kind is added without a row in the table, which would leave its cells untested.
    EXPECT_EQ(VLViewportLayout::kinds().size(), std::size(layoutCases));
    for (const VLViewportLayout::Kind kind : VLViewportLayout::kinds())
        EXPECT_EQ(VLViewportLayout::parse(VLViewportLayout(kind).text()), VLViewportLayout(kind));
}

TEST(ViewportLayout, RefusesOtherTexts)
{
    for (const char *text : {"", "1x4", "2x3", "1X2", "1 x 2", "1x2 ", "single", "mpr", "x2", "1x"})
        EXPECT_FALSE(VLViewportLayout::parse(text)) << text;
}

// Ten axial slices 2 mm apart from z = 0, of 4 × 4 pixels of 1 mm.
VLViewport axial()
{
    return viewportOf({.spacing = {1.0, 1.0, 2.0}});
}

TEST(Viewport, PlacesItsSlicesInPatientSpace)
{
    const VLViewport viewport = axial();
    EXPECT_EQ(viewport.sliceCount(), 10u);
    // The origin is the centre of the first pixel, so four pixels of 1 mm have their middle at (4
    // - 1) / 2 = 1.5, and slice 3 lies at 3 × 2 mm = 6.
    EXPECT_EQ(viewport.sliceCentre(3), glm::dvec3(1.5, 1.5, 6.0));
    const VLViewportPlane plane = viewport.slicePlane(3);
    EXPECT_EQ(plane.point, glm::dvec3(1.5, 1.5, 6.0));
    EXPECT_EQ(plane.normal, glm::dvec3(0.0, 0.0, 1.0));
}

struct NearestCase {
    double z;
    size_t slice;
    bool outside;
};

TEST(Viewport, FindsTheNearestSliceAlongItsNormal)
{
    const VLViewport viewport = axial();
    // A point counts as outside only when it is more than half a slice spacing, here 1 mm, beyond
    // an end slice: the last slice lies at z = 18, so 18.9 is inside and 19.1 is not. Between
    // slices the nearer one wins, as 7.1 / 2 = 3.55 gives slice 4.
    const NearestCase cases[] = {
        {6.0, 3, false},  {7.1, 4, false}, {6.9, 3, false},  {-0.9, 0, false},
        {-1.1, 0, true},  {18.9, 9, false}, {19.1, 9, true}, {400.0, 9, true},
    };
    for (const NearestCase &c : cases) {
        // Where the point lies in the plane does not matter.
        const VLViewport::Nearest nearest = viewport.nearestSlice({-50.0, 80.0, c.z});
        EXPECT_EQ(nearest.slice, c.slice) << c.z;
        EXPECT_EQ(nearest.outside, c.outside) << c.z;
    }
}

TEST(Viewport, ScrollsOnlyThroughPlaces)
{
    VLViewport single = axial();
    single.frame.size.z = 1;
    VLViewport loop = axial();
    // This stack keeps its ten slices, so only the missing spatial order can stop it from
    // scrolling.
    loop.spatial = false;
    VLViewport empty;
    EXPECT_TRUE(axial().canScroll());
    EXPECT_FALSE(single.canScroll());
    EXPECT_FALSE(loop.canScroll());
    EXPECT_FALSE(empty.canScroll());
    EXPECT_TRUE(empty.empty());
}
