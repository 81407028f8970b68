// What a view draws over its stack, without a GPU: where a second volume is
// sampled for a pane's pixels, the "does not overlap" refusal, the contour
// cut by a plane, the fused stack's colour tables and the per-frame values.

#include "LogCapture.h"
#include "RenderFixtures.h"
#include "VLContourCut.h"
#include "VLFrameState2D.h"
#include "VLFusionColours.h"
#include "VLOverlayFrame.h"
#include "VLOverlayPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every voxel is zero because these tests depend only on where a volume lies: its size, spacing,
// origin and axes. The default axes are axial, so voxel (i, j, k) then lies at the origin plus
// spacing times (i, j, k).
std::shared_ptr<VLData> placed(uint64_t n, float spacing, std::array<double, 3> origin,
                               std::array<double, 9> direction = {1, 0, 0, 0, 1, 0, 0, 0, 1})
{
    auto volume = makeVolume(n, n, n, [](uint64_t, uint64_t, uint64_t) { return int16_t(0); }, spacing, spacing,
                             spacing);
    volume->setOrigin(origin);
    volume->setDirection(direction);
    return volume;
}

// The size has to be set before the mapping is taken, since the mapping is returned by value and
// outlives the local state. The uneven size, zoom and pan keep swapped axes or a dropped offset
// from passing unnoticed.
VLPaneMapping paneOf(const std::shared_ptr<VLData> &base, int32_t slice)
{
    VLFrameState2D state(base);
    state.drawableSizeWillChange(200, 100);
    state.selectedZ = slice;
    state.zoom = 1.5;
    state.pan = {3.0, -2.0};
    return state.paneMapping();
}

// The frame of the other volume only; the pane's own stack stays the same for all cases.
struct PlacementCase {
    const char *name;
    float spacing;
    std::array<double, 3> origin;
    std::array<double, 9> direction;
};

class OverlayPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// For pixels all over the pane, the matrix sends the pixel's clip position
// where the other volume's own frame puts the pane's patient point.
TEST_P(OverlayPlacementTest, SamplesTheOtherVolumeAtThePanesPatientPoint)
{
    const PlacementCase &c = GetParam();
    const auto base = placed(20, 1.0f, {-10, -10, -10});
    const auto other = placed(8, c.spacing, c.origin, c.direction);
    const VLPaneMapping pane = paneOf(base, 7);
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(*other);
    const glm::mat4 m = VLOverlayPlacement::textureFromPane(pane, frame);
    // The first two pixels are opposite corners and the last two lie off the diagonal between
    // them, so an error in either pane direction shows.
    for (const glm::dvec2 pixel : {glm::dvec2(0, 0), glm::dvec2(200, 100), glm::dvec2(37.5, 81.25), glm::dvec2(150, 3)}) {
        // Whole indices are voxel centres, hence the half voxel before dividing by the size. On
        // the same grid, slice 7 gives (7 + 0.5) / 8 = 0.9375 along z.
        const glm::dvec3 expected = (frame.indexFromPatient(pane.patientFromPixel(pixel)) + 0.5) / glm::dvec3(frame.size);
        // Pixels count downwards and clip y upwards: in the 200 × 100 pane, pixel (0, 0) becomes
        // (-1, 1) and (200, 100) becomes (1, -1).
        const glm::vec4 clip(float(pixel.x / 100.0 - 1.0), float(1.0 - pixel.y / 50.0), 0.0f, 1.0f);
        const glm::vec4 got = m * clip;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(got[axis], expected[axis], 1e-5) << c.name << " pixel " << pixel.x << "," << pixel.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, OverlayPlacementTest,
                         ::testing::Values(PlacementCase{"same grid", 1.0f, {-10, -10, -10}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                                           PlacementCase{"coarser, moved", 2.5f, {-4, 3, -7}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                                           PlacementCase{"rotated", 1.5f, {2, -5, 1}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
                                           PlacementCase{"coronal rows", 3.0f, {-8, 0, 8}, {1, 0, 0, 0, 0, -1, 0, 1, 0}}),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "coarser, moved" becomes "coarser__moved".
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(OverlayPlacement, APaneOrVolumeThatCannotBePlacedPutsEveryPixelOutside)
{
    const auto base = placed(4, 1.0f, {0, 0, 0});
    auto flat = placed(4, 1.0f, {0, 0, 0});
    // With no distance between slices, patient positions cannot be turned back into slice indices.
    flat->setCellspaceZ(0.0);
    const glm::mat4 m = VLOverlayPlacement::textureFromPane(paneOf(base, 0), VLVolumeFrame::forVolume(*flat));
    // Any clip position inside the pane will do. One texture coordinate below 0 is enough to put
    // the sample outside the volume, so only x is checked.
    const glm::vec4 p = m * glm::vec4(0.3f, -0.2f, 0.0f, 1.0f);
    EXPECT_LT(p.x, 0.0f);
}

// A square with 10 mm sides in the plane at z. Only the four corners are listed; the flag after
// them closes the contour, which gives the fourth side.
VLContourSet squareAt(double z)
{
    VLContourSet set;
    VLContourRoi roi;
    roi.segment.value = 1;
    roi.contours.push_back({{{0, 0, z}, {10, 0, z}, {10, 10, z}, {0, 10, z}}, true});
    set.rois.push_back(roi);
    return set;
}

// Count and total length are checked together: the count alone would miss a piece that is cut too
// short, the length alone a side split in two.
struct CutCase {
    const char *name;
    glm::dvec3 point;
    glm::dvec3 normal;
    size_t segments;
    double length; // of all segments together
};

class ContourCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(ContourCutTest, CutsTheSquareWhereThePlaneCrossesIt)
{
    const CutCase &c = GetParam();
    const VLContourCut cut(squareAt(5.0));
    // The last argument is how far the plane may lie from the contour's own plane and still show
    // it whole: 5.3 is 0.3 mm from z = 5 and gives all four sides, 6 is 1 mm away and gives
    // nothing. The oblique normal (1, 1, 0) is not of unit length, so it is normalised first.
    const auto segments = cut.cut(c.point, glm::normalize(c.normal), 0.5);
    EXPECT_EQ(segments.size(), c.segments) << c.name;
    double length = 0;
    for (const auto &s : segments)
        length += glm::length(s.to - s.from);
    EXPECT_NEAR(length, c.length, 1e-9) << c.name;
}

// The oblique plane is x + y = 10, which runs exactly through the corners (10, 0) and (0, 10).
// Each corner belongs to two sides, yet the result must be a single diagonal of √200 mm.
INSTANTIATE_TEST_SUITE_P(Planes, ContourCutTest,
                         ::testing::Values(CutCase{"axial in the plane", {0, 0, 5.3}, {0, 0, 1}, 4, 40.0},
                                           CutCase{"axial beside it", {0, 0, 6}, {0, 0, 1}, 0, 0.0},
                                           CutCase{"coronal", {0, 4, 0}, {0, 1, 0}, 1, 10.0},
                                           CutCase{"sagittal", {2.5, 0, 0}, {1, 0, 0}, 1, 10.0},
                                           CutCase{"oblique", {5, 5, 5}, {1, 1, 0}, 1, std::sqrt(200.0)},
                                           CutCase{"sagittal outside", {12, 0, 0}, {1, 0, 0}, 0, 0.0}),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(ContourCut, AConcaveContourLeavesOnePieceForEachCrossingOfItsInside)
{
    // A U open at the top: a line across both arms crosses the inside twice.
    VLContourSet set;
    VLContourRoi roi;
    roi.contours.push_back(
        {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {7, 10, 0}, {7, 3, 0}, {3, 3, 0}, {3, 10, 0}, {0, 10, 0}}, true});
    set.rois.push_back(roi);
    // The line y = 6 meets the outline at x = 0, 3, 7 and 10. Pairing these crossings gives 0 to 3
    // and 7 to 10, 6 mm in all, and leaves the gap between the arms empty. The order of the pieces
    // is left open, so their lengths are summed.
    const auto segments = VLContourCut(set).cut({0, 6, 0}, {0, 1, 0}, 0.5);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(glm::length(segments[0].to - segments[0].from) + glm::length(segments[1].to - segments[1].from), 6.0,
                1e-9);
}

TEST(ContourCut, NonCoplanarContoursAreProjectedWithOneLogLine)
{
    VLContourSet set = squareAt(5.0);
    set.rois[0].contours[0].points[2][2] = 5.6; // one corner off the plane
    // A second bent contour tells one line for the whole set from one line per contour.
    set.rois[0].contours.push_back(set.rois[0].contours[0]);
    // Must exist before the cut is constructed, because the contours are projected, and the
    // message logged, by the time the constructor returns.
    LogCapture log;
    const VLContourCut cut(set, "Body");
    EXPECT_EQ(cut.projected(), 2u);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("2 contours of Body"), std::string::npos) << lines[0];
    // Projected onto a plane, the contour is drawn as a plane's contour is.
    EXPECT_EQ(cut.cut({0, 5, 0}, {0, 1, 0}, 0.5).size(), 2u);
}

TEST(FusionColours, TablesRunFromTheirFirstToTheirLastColour)
{
    using C = VLFusionColours::Rgba;
    EXPECT_EQ(VLFusionColours::table(VLFusionLut::Hot).front(), (C{0, 0, 0, 255}));
    EXPECT_EQ(VLFusionColours::table(VLFusionLut::Hot).back(), (C{255, 255, 255, 255}));
    EXPECT_EQ(VLFusionColours::table(VLFusionLut::Rainbow).front(), (C{0, 0, 255, 255}));
    EXPECT_EQ(VLFusionColours::table(VLFusionLut::Rainbow).back(), (C{255, 0, 0, 255}));
    EXPECT_EQ(VLFusionColours::table(VLFusionLut::Grey)[128], (C{128, 128, 128, 255}));
    // Entry 0 stands for unlabelled voxels and has alpha 0, so the stack below stays visible
    // there.
    EXPECT_EQ(VLFusionColours::table(VLFusionLut::Labels)[0][3], 0);
    EXPECT_EQ(VLFusionColours::table(VLFusionLut::Labels)[1], VLFusionColours::labelColour(1));
    EXPECT_NE(VLFusionColours::labelColour(1), VLFusionColours::labelColour(2));
    const auto &texture = VLFusionColours::texture();
    // The texture holds the tables one after another, 256 entries to a row, so this is the last
    // entry of the grey row.
    EXPECT_EQ(texture[size_t(VLFusionColours::row(VLFusionLut::Grey)) * 256 + 255], (C{255, 255, 255, 255}));
    EXPECT_EQ(VLFusionColours::named("rainbow"), VLFusionLut::Rainbow);
    EXPECT_FALSE(VLFusionColours::named("jet"));
}

TEST(OverlayFrame, TheFusedWindowIsGivenInTheStacksUnitsAndDrawnInTheTexturesSamples)
{
    VLFusion fusion;
    auto pet = placed(4, 4.0f, {-5, -5, -5});
    // Value = 2 × stored − 1000, so a stored sample of 500 means 0, the middle of the window
    // below.
    pet->setValueMap({2.0, -1000.0});
    fusion.volume = pet;
    fusion.level = 0;
    fusion.width = 100;
    fusion.opacity = 0.25f;
    fusion.lut = VLFusionLut::Rainbow;
    const auto draw = VLOverlayFrame::fusion(fusion, paneOf(placed(10, 1.0f, {0, 0, 0}), 3));
    ASSERT_TRUE(draw);
    // Value −50 is stored as 475, +50 as 525.
    EXPECT_FLOAT_EQ(draw->windowLow, 475.0f / 32767.0f);
    // The gain is one over the window's width in texture samples: 100 units are 50 stored steps,
    // each 1/32767. A sample minus the low end, times the gain, thus runs from 0 to 1 across the
    // window.
    EXPECT_NEAR(draw->windowGain, 32767.0f / 50.0f, 1e-2);
    EXPECT_FLOAT_EQ(draw->opacity, 0.25f);
    EXPECT_EQ(draw->tableRow, VLFusionColours::row(VLFusionLut::Rainbow));
    fusion.visible = false;
    EXPECT_FALSE(VLOverlayFrame::fusion(fusion, paneOf(placed(10, 1.0f, {0, 0, 0}), 3)));
}

// The table is indexed by label value with four bytes per entry. The largest value here, 300,
// needs a second row of 256 entries, and its colour starts at byte 300 × 4 = 1200.
TEST(OverlayFrame, TheSegmentTableHoldsEachShownLabelsColourAndFillOpacity)
{
    VLSegment a, b, hidden;
    a.value = 1;
    a.colour = {10, 20, 30};
    a.colourFromFile = true;
    b.value = 300;
    b.colour = {200, 100, 0};
    hidden.value = 7;
    hidden.colour = {1, 1, 1};
    VLLabelVolume labels(placed(2, 1.0f, {0, 0, 0}), {a, b, hidden});
    VLOverlayDisplay display;
    display.segments[1].opacity = 1.0f;
    // Opacity 0 removes the fill but keeps the outline, so it is stored as alpha 1. Alpha 0 is
    // reserved for labels that are not drawn at all, such as the hidden 7.
    display.segments[300].opacity = 0.0f;
    display.segments[7].visible = false;
    uint32_t rows = 0;
    const std::vector<uint8_t> table = VLOverlayFrame::segmentTable(labels, display, rows);
    ASSERT_EQ(rows, 2u);
    ASSERT_EQ(table.size(), 2u * 256 * 4);
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 4, table.begin() + 8), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 1200, table.begin() + 1204),
              (std::vector<uint8_t>{200, 100, 0, 1})); // outline only
    EXPECT_EQ(table[7 * 4 + 3], 0);
    EXPECT_EQ(table[3], 0); // value 0 is never drawn
}

TEST(OverlayFrame, ContourLinesLandWhereThePaneShowsTheirPoints)
{
    const auto base = placed(20, 1.0f, {-2, -2, 0});
    const VLPaneMapping pane = paneOf(base, 5);
    const VLContourSet set = squareAt(5.0);
    VLOverlayDisplay display;
    const std::vector<VLLineVertex> lines = VLOverlayFrame::contourLines(VLContourCut(set), set, display, pane);
    // Four sides with two end points each; neighbouring sides do not share a vertex.
    ASSERT_EQ(lines.size(), 8u);
    const glm::dvec2 pixel = pane.pixelFromPatient({0, 0, 5});
    EXPECT_NEAR(lines[0].x, pixel.x / 100.0 - 1.0, 1e-5);
    EXPECT_NEAR(lines[0].y, 1.0 - pixel.y / 50.0, 1e-5);
    // The key is the segment's value, which squareAt sets to 1.
    display.segments[1].visible = false;
    EXPECT_TRUE(VLOverlayFrame::contourLines(VLContourCut(set), set, display, pane).empty());
}

} // namespace

namespace {

// A PET-like stack under a finer pane is drawn offscreen at its own density
// first; a stack as fine as the pane is read directly.
TEST(OverlayFrame, TheFusedImageHasAboutOneTexelPerFusedVoxel)
{
    VLFusion fusion;
    fusion.volume = placed(10, 4.0f, {0, 0, 0}); // 40 mm across in 10 voxels
    const VLPaneMapping pane = paneOf(placed(40, 1.0f, {0, 0, 0}), 5); // 200 × 100 pixels, zoom 1.5
    const auto draw = VLOverlayFrame::fusion(fusion, pane);
    ASSERT_TRUE(draw);
    const glm::ivec2 size = VLOverlayFrame::fusedImageSize(*draw, glm::u64vec3(10), 200, 100);
    // 100 pixels up show 40 / 1.5 mm: under 7 voxels of 4 mm; across twice as many.
    EXPECT_EQ(size, glm::ivec2(14, 7));
    // The same draw with 1000 voxels over the same 40 mm would need about 1333 × 667 texels, so
    // the size stops at the pane's own pixels.
    EXPECT_EQ(VLOverlayFrame::fusedImageSize(*draw, glm::u64vec3(1000), 200, 100), glm::ivec2(200, 100));
}

} // namespace
