#include "VLReferenceLine.h"
#include "ViewportFixtures.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Ten axial slices 1 mm apart from z = 0, 10 × 10 pixels of 1 mm; slice 4 at z = 4.
VLViewport axialAt(size_t slice)
{
    VLViewport viewport = viewportOf({.size = {10, 10, 10}}, "1.2.3.4.1");
    viewport.slice = slice;
    return viewport;
}

// 20 columns going anterior to posterior and 12 rows going down from z = 10,
// at x = 5: a sagittal slice whose image point (x, y) lies at z = 10.5 − y.
VLViewport sagittal()
{
    return viewportOf({.origin = {5.0, 0.0, 10.0},
                       .row = {0.0, 1.0, 0.0},
                       .column = {0.0, 0.0, -1.0},
                       .size = {20, 12, 3}},
                      "1.2.3.4.2");
}

// 16 columns of 0.5 mm left to right and 6 rows of 2 mm down from z = 8:
// image point (x, y) lies at z = 9 − 2y.
VLViewport coronal()
{
    return viewportOf({.origin = {0.0, 3.0, 8.0},
                       .row = {1.0, 0.0, 0.0},
                       .column = {0.0, 0.0, -1.0},
                       .spacing = {0.5, 2.0, 1.0},
                       .size = {16, 6, 1}},
                      "1.2.3.4.3");
}

// The ends in either order.
void expectSegment(const std::optional<VLReferenceSegment> &line, glm::dvec2 a, glm::dvec2 b)
{
    ASSERT_TRUE(line);
    constexpr double close = 1e-9;
    const bool forward = glm::distance(line->from, a) < close && glm::distance(line->to, b) < close;
    const bool backward = glm::distance(line->from, b) < close && glm::distance(line->to, a) < close;
    EXPECT_TRUE(forward || backward) << "(" << line->from.x << "," << line->from.y << ")-(" << line->to.x << ","
                                     << line->to.y << ")";
}

} // namespace

TEST(ReferenceLine, AnAxialPlaneCrossesSagittalAndCoronalImages)
{
    expectSegment(VLReferenceLine::of(sagittal(), axialAt(4)), {0.0, 6.5}, {20.0, 6.5});
    expectSegment(VLReferenceLine::of(coronal(), axialAt(4)), {0.0, 2.5}, {16.0, 2.5});
    expectSegment(VLReferenceLine::of(coronal(), axialAt(0)), {0.0, 4.5}, {16.0, 4.5});
}

TEST(ReferenceLine, NoneForParallelPlanesOtherFramesOrMisses)
{
    EXPECT_FALSE(VLReferenceLine::of(axialAt(2), axialAt(4)));
    VLViewport prior = sagittal();
    prior.frameOfReferenceUID = "9.8.7";
    EXPECT_FALSE(VLReferenceLine::of(prior, axialAt(4)));
    EXPECT_FALSE(VLReferenceLine::of(VLViewport(), axialAt(4)));
    // The coronal image spans z = −3 to 9: slice 9 at z = 9 touches its top
    // edge only, and a plane above it misses.
    expectSegment(VLReferenceLine::of(coronal(), axialAt(9)), {0.0, 0.0}, {16.0, 0.0});
    EXPECT_FALSE(VLReferenceLine::cut(coronal(), {{0.0, 0.0, 9.5}, {0.0, 0.0, 1.0}}));
}

TEST(ReferenceLine, AnObliquePlaneIsClippedToTheImage)
{
    // y + z = 4: in the sagittal image y = x − ½ and z = 10.5 − row, so the
    // line is row = column + 6, leaving through the bottom edge at column 6.
    const VLViewportPlane oblique{{0.0, 0.0, 4.0}, glm::normalize(glm::dvec3(0.0, 1.0, 1.0))};
    expectSegment(VLReferenceLine::cut(sagittal(), oblique), {0.0, 6.0}, {6.0, 12.0});
    // Through a corner: row = column − 8 enters at the top, leaves on the right.
    const VLViewportPlane steeper{{0.0, 0.0, 18.0}, glm::normalize(glm::dvec3(0.0, 1.0, 1.0))};
    expectSegment(VLReferenceLine::cut(sagittal(), steeper), {8.0, 0.0}, {20.0, 12.0});
}

TEST(ReferenceLine, FirstAndLastSlicesOfTheActiveStack)
{
    const std::vector<VLReferenceSegment> lines = VLReferenceLine::firstAndLast(sagittal(), axialAt(4));
    ASSERT_EQ(lines.size(), 2u);
    expectSegment(lines[0], {0.0, 10.5}, {20.0, 10.5});
    expectSegment(lines[1], {0.0, 1.5}, {20.0, 1.5});
    // One that misses the image is left out: the coronal image ends at z = −3,
    // above the first slice at z = −8; the last, at z = 1, crosses row 4.
    VLViewport deep = viewportOf({.origin = {0.0, 0.0, -8.0}, .size = {10, 10, 10}}, "1.2.3.4.4");
    const std::vector<VLReferenceSegment> one = VLReferenceLine::firstAndLast(coronal(), deep);
    ASSERT_EQ(one.size(), 1u);
    expectSegment(one[0], {0.0, 4.0}, {16.0, 4.0});
}
