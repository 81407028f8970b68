#include "VLViewportLink.h"
#include "ViewportFixtures.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The active stack: ten axial slices 2 mm apart from z = 0.
VLViewport active(size_t slice)
{
    VLViewport viewport = viewportOf({.spacing = {1.0, 1.0, 2.0}}, "1.2.3.4.1");
    viewport.slice = slice;
    return viewport;
}

// Twenty slices 1 mm apart from z = 5, turned by degrees about x.
VLViewport other(double degrees, ViewportShape shape = {})
{
    const glm::dvec3 normal = tiltedNormal(degrees);
    shape.origin.z += 5.0;
    shape.row = {1.0, 0.0, 0.0};
    shape.column = glm::cross(normal, shape.row);
    shape.size.z = 20;
    return viewportOf(shape, "1.2.3.4.2");
}

} // namespace

TEST(ViewportLink, ParallelStacksOfOneFrameShowTheNearestSlice)
{
    std::vector<VLViewport> viewports{active(5), other(0.0)};
    const VLViewportLink link;
    EXPECT_EQ(link.follow(viewports, 0), std::vector<size_t>{1});
    // The active plane lies at z = 10: slice 5 of the stack from z = 5.
    EXPECT_EQ(viewports[1].slice, 5u);
    EXPECT_EQ(viewports[1].linked, VLViewport::Linked::byPosition);
    EXPECT_FALSE(viewports[1].outside);
    viewports[0].slice = 9; // z = 18
    link.follow(viewports, 0);
    EXPECT_EQ(viewports[1].slice, 13u);
}

TEST(ViewportLink, ParallelMeansWithinFiveDegrees)
{
    struct Case {
        double degrees;
        bool follows;
    };
    for (const Case c : {Case{0.0, true}, {4.0, true}, {-4.0, true}, {6.0, false}, {90.0, false}}) {
        std::vector<VLViewport> viewports{active(5), other(c.degrees)};
        viewports[1].slice = 17;
        VLViewportLink().follow(viewports, 0);
        EXPECT_EQ(VLViewportLink::parallel(viewports[0], viewports[1]), c.follows) << c.degrees;
        EXPECT_EQ(viewports[1].slice != 17, c.follows) << c.degrees;
    }
}

TEST(ViewportLink, PositionsBeyondTheEndsClampAndSaySo)
{
    std::vector<VLViewport> viewports{active(0), other(0.0)}; // z = 0, below the other's first slice at z = 5
    VLViewportLink().follow(viewports, 0);
    EXPECT_EQ(viewports[1].slice, 0u);
    EXPECT_TRUE(viewports[1].outside);
}

TEST(ViewportLink, AnotherFrameOfReferenceFollowsByOffset)
{
    ViewportShape prior;
    prior.frameOfReference = "9.8.7";
    prior.origin.z = 100.0; // the prior's coordinates have nothing to do with the current ones
    std::vector<VLViewport> viewports{active(5), other(0.0, prior)};
    viewports[1].slice = 2;
    VLViewportLink link;
    // Before linking starts there is no offset to follow by.
    EXPECT_TRUE(link.follow(viewports, 0).empty());
    link.start(viewports);
    viewports[0].slice = 7; // 4 mm further
    EXPECT_EQ(link.follow(viewports, 0), std::vector<size_t>{1});
    EXPECT_EQ(viewports[1].slice, 6u);
    EXPECT_EQ(viewports[1].linked, VLViewport::Linked::byOffset);
    // The prior leads as well: the current stack moves back by as much.
    viewports[1].slice = 0; // 2 mm behind where it started
    link.follow(viewports, 1);
    EXPECT_EQ(viewports[0].slice, 4u);
}

TEST(ViewportLink, SkipsWhatCannotScrollAndOtherPatients)
{
    VLViewport single = other(0.0);
    single.frame.size.z = 1;
    ViewportShape stranger;
    stranger.patient = "P2";
    std::vector<VLViewport> viewports{active(5), single, other(0.0, stranger), other(0.0), VLViewport()};
    viewports[2].slice = 7;
    viewports[3].spatial = false; // frames of one place
    viewports[3].slice = 8;
    const VLViewportLink link;
    link.follow(viewports, 0);
    EXPECT_EQ(viewports[1].slice, 0u);
    EXPECT_EQ(viewports[2].slice, 7u);
    EXPECT_EQ(viewports[3].slice, 8u);
    EXPECT_EQ(viewports[1].linked, VLViewport::Linked::none);
    EXPECT_TRUE(viewports[4].empty());
    // Nothing follows a single image either.
    std::vector<VLViewport> led{single, active(5)};
    link.follow(led, 0);
    EXPECT_EQ(led[1].slice, 5u);
    // Unless the reader links other patients too.
    VLViewportLink::Options options;
    options.otherPatients = true;
    VLViewportLink(options).follow(viewports, 0);
    EXPECT_EQ(viewports[2].slice, 5u);
}

TEST(ViewportLink, ZoomPanAndWindowFollowTheirOwnRules)
{
    ViewportShape prior;
    prior.frameOfReference = "9.8.7";
    std::vector<VLViewport> viewports{active(5), other(0.0), other(90.0), other(0.0, prior)};
    viewports[3].modality = "MR";
    viewports[0].zoom = 2.5;
    viewports[0].pan = {10.0, -4.0};
    viewports[0].wl = 40;
    viewports[0].ww = 400;
    VLViewportLink().follow(viewports, 0);
    EXPECT_EQ(viewports[1].zoom, 2.5);
    EXPECT_EQ(viewports[1].pan, glm::dvec2(10.0, -4.0));
    EXPECT_EQ(viewports[2].zoom, 1.0); // not parallel
    EXPECT_EQ(viewports[3].zoom, 1.0); // another frame of reference
    EXPECT_EQ(viewports[1].wl, 0);     // windows are not linked unless asked
    VLViewportLink::Options options;
    options.windows = true;
    VLViewportLink(options).follow(viewports, 0);
    EXPECT_EQ(viewports[1].wl, 40);
    EXPECT_EQ(viewports[2].ww, 400); // of the same modality, whatever its plane
    EXPECT_EQ(viewports[3].wl, 0);   // MR keeps its own
}
