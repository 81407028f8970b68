// The multi-planar view's state: pane mapping (pixels, patient space, voxel
// indices, texture matrix, fit, zoom, pan, slab) and the crosshair, planes and
// grabbing of VLMprState. Volumes are made here; only their geometry matters,
// except where a probe reads a sample.

#include "RenderFixtures.h"
#include "VLMprState.h"
#include "VLPaneMapping.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double tight = 1e-9;

using Direction = std::array<double, 9>;
// Nine cosines, three at a time: where the index x, y and z axes point in patient space. In the
// coronal stack index y runs to patient −z and index z to patient +y. Each set is right-handed, x
// × y giving z.
const Direction axialStack{1, 0, 0, 0, 1, 0, 0, 0, 1};
const Direction coronalStack{1, 0, 0, 0, 0, -1, 0, 1, 0};
const Direction sagittalStack{0, 1, 0, 0, 0, -1, -1, 0, 0};

// The direction cosines of a stack turned 0.4 rad about (1, 2, 3).
Direction turnedStack()
{
    const glm::dmat3 m = glm::mat3_cast(glm::angleAxis(0.4, glm::normalize(glm::dvec3(1, 2, 3))));
    return {m[0].x, m[0].y, m[0].z, m[1].x, m[1].y, m[1].z, m[2].x, m[2].y, m[2].z};
}

// An empty direction is the all-zero array and means a volume without cosines, for which the frame
// falls back to the index axes. nominal marks cosines that place the voxels but say nothing of the
// patient. Each sample spells its index, (3, 1, 2) reading 213, which stays unambiguous while x
// and y are below 10.
std::shared_ptr<VLData> volume(glm::u64vec3 size, glm::vec3 spacing, const Direction &direction = {},
                               bool nominal = false)
{
    auto v = makeVolume(size.x, size.y, size.z, [](uint64_t x, uint64_t y, uint64_t z) { return int16_t(x + 10 * y + 100 * z); },
                        spacing.x, spacing.y, spacing.z);
    v->setOrigin({-12.5, 30.0, 7.25});
    v->setDirection(direction);
    v->setNominalDirection(nominal);
    return v;
}

void expectNear(const glm::dvec3 &actual, const glm::dvec3 &expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectNear(const glm::dvec2 &actual, const glm::dvec2 &expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// An oblique pane of an anisotropic, turned volume, zoomed and panned.
VLPaneMapping obliquePane()
{
    VLPaneMapping pane;
    pane.frame = VLVolumeFrame::forVolume(*volume({20, 30, 10}, {0.5f, 2.0f, 3.0f}, turnedStack()));
    const glm::dmat3 turn = glm::mat3_cast(glm::angleAxis(0.3, glm::normalize(glm::dvec3(-2, 1, 1))));
    pane.right = turn[0];
    pane.down = turn[1];
    pane.normal = glm::cross(pane.right, pane.down);
    pane.centre = pane.frame.patientFromIndex({7.0, 12.0, 4.0});
    pane.viewport = {300, 200};
    pane.zoom = 1.7;
    pane.pan = {3.0, -2.0};
    return pane;
}

const glm::dvec2 somePixels[] = {{0.5, 0.5}, {150, 100}, {299.5, 10.25}, {17, 199.5}, {-40, 260}};

// Gives all three panes a viewport along with the volume, since a pane of zero pixels ignores
// clicks. On the default 200 × 200, a cube of 20 voxels of 1 mm shows 10 pixels per millimetre.
VLMprState stateOf(std::shared_ptr<VLData> v, glm::dvec2 viewport = {200, 200})
{
    VLMprState state;
    state.setVolume(std::move(v));
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal})
        state.setViewport(pane, viewport);
    return state;
}

glm::dvec3 crosshairIndex(const VLMprState &state) { return state.frame().indexFromPatient(state.crosshair()); }

} // namespace

TEST(VolumeFrame, TakesSpacingSizeAndCosinesFromTheVolume)
{
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(*volume({4, 5, 6}, {0.5f, 2.0f, 3.0f}, coronalStack));
    expectNear(frame.spacing, {0.5, 2.0, 3.0});
    EXPECT_EQ(frame.size, glm::u64vec3(4, 5, 6));
    expectNear(frame.axes[1], {0, 0, -1});
    // Traced by axis: 2 × 0.5 mm along patient x, 1 × 2 mm along −z for index y and 1 × 3 mm along
    // +y for index z, together (1, 3, −2) from the origin.
    expectNear(frame.patientFromIndex({2, 1, 1}), glm::dvec3(-12.5, 30, 7.25) + glm::dvec3(1, 3, -2));
    // stepAlong gives the millimetres along a unit direction that move the index by a length of
    // one. Patient z is index y reversed here and still gives the positive spacing 2; patient y is
    // index z with 3.
    EXPECT_NEAR(frame.stepAlong({1, 0, 0}), 0.5, tight);
    EXPECT_NEAR(frame.stepAlong({0, 0, 1}), 2.0, tight);
    EXPECT_NEAR(frame.stepAlong({0, 1, 0}), 3.0, tight);
    // Along a diagonal of x and z: 1 / sqrt((0.707 / 0.5)² + (0.707 / 3)²).
    EXPECT_NEAR(frame.stepAlong(glm::normalize(glm::dvec3(1, 1, 0))), 1.0 / std::sqrt(2.0 + 0.5 / 9.0), tight);
    // Without cosines, the index axes.
    EXPECT_EQ(VLVolumeFrame::forVolume(*volume({4, 5, 6}, {1, 1, 1})).axes, glm::dmat3(1.0));
}

TEST(PaneMapping, PixelPatientAndIndexRoundTrip)
{
    const VLPaneMapping pane = obliquePane();
    for (const glm::dvec2 &pixel : somePixels) {
        const glm::dvec3 patient = pane.patientFromPixel(pixel);
        expectNear(pane.pixelFromPatient(patient), pixel);
        // A point off the plane lands on the pixel of its projection.
        expectNear(pane.pixelFromPatient(patient + pane.normal * 4.0), pixel);
        expectNear(pane.frame.patientFromIndex(pane.indexFromPixel(pixel)), patient);
        // Zoom and pan only move the picture within the plane, so a pixel's point keeps zero
        // distance from the plane through centre.
        EXPECT_NEAR(glm::dot(patient - pane.centre, pane.normal), 0.0, 1e-9);
    }
    const glm::dvec3 index(3.25, -1.5, 8.0);
    expectNear(pane.frame.indexFromPatient(pane.frame.patientFromIndex(index)), index);
}

TEST(PaneMapping, TextureMatrixAgreesWithIndexFromPixel)
{
    const VLPaneMapping pane = obliquePane();
    const VLPaneDraw draw = pane.draw(0.0, VLSlabMode::maximum);
    for (const glm::dvec2 &pixel : somePixels) {
        // Clip space runs from −1 to 1 with y upwards while pixels run downwards, hence the
        // flipped sign: pixel (150, 100) of 300 × 200 becomes (0, 0), and the top row gets a y
        // near +1.
        const glm::vec4 clip(2.0 * pixel.x / pane.viewport.x - 1.0, 1.0 - 2.0 * pixel.y / pane.viewport.y, 0, 1);
        const glm::dvec3 texture = glm::dvec3(glm::vec3(draw.textureFromPane * clip));
        // Texture coordinates count from the outer face of the first voxel, indices from its
        // centre, hence the half: index 7 of 20 sits at 7.5 / 20 = 0.375. The tolerance is wider
        // because the matrix holds floats.
        expectNear(texture, (pane.indexFromPixel(pixel) + 0.5) / glm::dvec3(pane.frame.size), 1e-5);
    }
}

TEST(PaneMapping, FitShowsTheWholeVolumeWithSquarePixels)
{
    struct Case {
        glm::vec3 spacing;
        glm::dvec2 viewport;
    };
    for (const Case &c : {Case{{0.5f, 2.0f, 3.0f}, {300, 200}}, Case{{1, 1, 1}, {100, 400}}, Case{{3, 0.7f, 1}, {640, 480}}}) {
        VLPaneMapping pane;
        pane.frame = VLVolumeFrame::forVolume(*volume({20, 30, 10}, c.spacing));
        pane.centre = pane.frame.centre();
        pane.viewport = c.viewport;
        pane.zoom = 3;
        pane.pan = {5, 5};
        pane.fit();
        // The corners of the bounding box fall inside the viewport and touch
        // two opposite edges.
        glm::dvec2 low(1e9), high(-1e9);
        // Voxels reach half a step beyond their centres, so the box spans −0.5 to 19.5 and −0.5 to
        // 29.5. The pane is parallel to the index axes, so two opposite corners give the whole
        // extent, and the z of 4 is projected away.
        for (const glm::dvec3 corner : {glm::dvec3(-0.5, -0.5, 4), glm::dvec3(19.5, 29.5, 4)}) {
            const glm::dvec2 pixel = pane.pixelFromPatient(pane.frame.patientFromIndex(corner));
            low = glm::min(low, pixel);
            high = glm::max(high, pixel);
        }
        EXPECT_GE(low.x, -1e-9);
        EXPECT_GE(low.y, -1e-9);
        EXPECT_LE(high.x, c.viewport.x + 1e-9);
        EXPECT_LE(high.y, c.viewport.y + 1e-9);
        // The direction that needs more millimetres per pixel sets the scale. The first case is 10
        // × 60 mm on 300 × 200 pixels: 60 / 200 = 0.3 wins over 10 / 300, so the height is filled
        // and the width takes only 33 pixels.
        EXPECT_TRUE(std::abs(high.x - low.x - c.viewport.x) < 1e-9 || std::abs(high.y - low.y - c.viewport.y) < 1e-9);
        // A millimetre is as many pixels across as down: a circle stays a circle.
        const glm::dvec3 middle = pane.frame.centre();
        const double across = glm::length(pane.pixelFromPatient(middle + glm::dvec3(10, 0, 0)) - pane.pixelFromPatient(middle));
        const double along = glm::length(pane.pixelFromPatient(middle + glm::dvec3(0, 10, 0)) - pane.pixelFromPatient(middle));
        EXPECT_NEAR(across, along, 1e-9);
        EXPECT_NEAR(across, 10.0 / pane.millimetresPerPixel(), 1e-9);
    }
}

TEST(PaneMapping, ZoomKeepsThePointUnderTheCursorAndPanFollowsThePointer)
{
    struct Case {
        glm::dvec2 pixel;
        double factor;
    };
    for (const Case &c : {Case{{10, 20}, 2.0}, Case{{150, 100}, 0.5}, Case{{299, 199}, 1.25}}) {
        VLPaneMapping pane = obliquePane();
        const glm::dvec3 under = pane.patientFromPixel(c.pixel);
        const double before = pane.millimetresPerPixel();
        pane.zoomAbout(c.pixel, c.factor);
        expectNear(pane.patientFromPixel(c.pixel), under);
        EXPECT_NEAR(pane.millimetresPerPixel(), before / c.factor, 1e-12);
        const glm::dvec2 seenAt = pane.pixelFromPatient(under);
        pane.panBy({7, -3});
        expectNear(pane.pixelFromPatient(under), seenAt + glm::dvec2(7, -3));
    }
}

TEST(PaneMapping, ProbeReadsTheNearestVoxel)
{
    VLPaneMapping pane;
    const auto v = volume({4, 5, 6}, {1, 1, 1});
    pane.frame = VLVolumeFrame::forVolume(*v);
    // The centre only sets the depth of the plane, here slice 2. Within the plane the unzoomed
    // picture is centred on the volume, not on this point.
    pane.centre = pane.frame.patientFromIndex({0, 0, 2});
    pane.viewport = {60, 50}; // 10 pixels a voxel
    // The 4 × 5 voxels cover 40 × 50 pixels, from x = 10 to 50. Pixel 42 is (42 − 10) / 10 = 3.2
    // voxels in, so voxel 3, and 12 / 10 = 1.2 gives voxel 1. Pixel 5 lies before 10, where there
    // is nothing to read.
    const std::optional<VLProbe> probe = pane.probe(*v, {42, 12});
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->index, (std::array<int64_t, 3>{3, 1, 2}));
    EXPECT_EQ(probe->value, 3 + 10 + 200);
    EXPECT_FALSE(pane.probe(*v, {5, 12})); // left of the volume
}

// The count is the thickness over the step, rounded, then held between 1 and the number of slices:
// 2.9 / 2 = 1.45 gives 1, 3.0 / 2 = 1.5 gives 2, and 100 / 2 = 50 stops at 10. Zero, negative and
// NaN thicknesses give one sample, the plane itself.
TEST(PaneMapping, SlabSamplesRoundToWholeStepsWithinTheVolume)
{
    struct Case {
        double millimetres;
        int32_t samples;
    };
    // Steps of 2 mm along z, 10 slices.
    const Case cases[] = {{0, 1}, {-3, 1}, {std::nan(""), 1}, {1.0, 1}, {2.9, 1}, {3.0, 2}, {10, 5}, {20, 10}, {100, 10}};
    VLMprState state = stateOf(volume({8, 8, 10}, {1, 1, 2}));
    for (const Case &c : cases) {
        state.setSlab(VLPlane::axial, {c.millimetres, VLSlabMode::mean});
        const VLPaneDraw draw = state.draw(VLPlane::axial);
        EXPECT_EQ(draw.slabSamples, c.samples) << c.millimetres;
        EXPECT_EQ(draw.slabMode, VLSlabMode::mean);
        // The step is in texture coordinates, where the 10 slices span 0 to 1, so one slice is
        // 0.1. It is the same for each thickness; only the count changes.
        EXPECT_NEAR(glm::length(draw.slabStep - glm::vec3(0, 0, 0.1f)), 0.0, 1e-7);
    }
    // A slab of one-millimetre steps over 3000 slices stops at the cap.
    VLMprState deep = stateOf(volume({2, 2, 3000}, {1, 1, 1}));
    deep.setSlabAll({5000, VLSlabMode::maximum});
    EXPECT_EQ(deep.draw(VLPlane::axial).slabSamples, VLPaneMapping::maxSlabSamples);
}

// The normal is right × down, and the expected vectors follow from it: coronal x × −z gives +y,
// sagittal y × −z gives −x. A positive step on the sagittal pane therefore lowers patient x.
TEST(MprState, PlanesFollowPatientAxesWhateverTheAcquisition)
{
    for (const Direction &acquisition : {axialStack, coronalStack, sagittalStack, turnedStack()}) {
        const VLMprState state = stateOf(volume({6, 6, 6}, {0.5f, 2.0f, 3.0f}, acquisition));
        expectNear(state.mapping(VLPlane::axial).normal, {0, 0, 1});
        expectNear(state.mapping(VLPlane::axial).right, {1, 0, 0});
        expectNear(state.mapping(VLPlane::axial).down, {0, 1, 0});
        expectNear(state.mapping(VLPlane::coronal).normal, {0, 1, 0});
        expectNear(state.mapping(VLPlane::coronal).down, {0, 0, -1});
        expectNear(state.mapping(VLPlane::sagittal).normal, {-1, 0, 0});
        expectNear(state.mapping(VLPlane::sagittal).right, {0, 1, 0});
        // Oblique means turned away from the starting planes, not from the voxel grid. The stack
        // turned by 0.4 rad is not oblique, although its panes cut across its voxels.
        EXPECT_FALSE(state.oblique());
    }
}

TEST(MprState, PlanesFollowIndexAxesWithoutOrientation)
{
    // No cosines at all, and a stand-in coronal direction: index axes, through the frame.
    const VLMprState bare = stateOf(volume({6, 6, 6}, {1, 1, 1}));
    expectNear(bare.mapping(VLPlane::coronal).right, {1, 0, 0});
    expectNear(bare.mapping(VLPlane::coronal).down, {0, 0, 1});
    // The cosines still place the voxels, but the flag makes the planes follow the index axes.
    // Index y points to patient −z in this stack, so the axial pane's down goes there; without the
    // flag it would be +y.
    const VLMprState nominal = stateOf(volume({6, 6, 6}, {1, 1, 1}, coronalStack, true));
    expectNear(nominal.mapping(VLPlane::axial).down, {0, 0, -1});   // index y
    expectNear(nominal.mapping(VLPlane::coronal).down, {0, 1, 0});  // index z
    expectNear(nominal.mapping(VLPlane::sagittal).right, {0, 0, -1});
}

TEST(MprState, CrosshairStartsOnTheCentralVoxel)
{
    const VLMprState state = stateOf(volume({10, 11, 4}, {0.5f, 2.0f, 3.0f}, turnedStack()));
    // Integer halves of the size, 10 / 2, 11 / 2 and 4 / 2, give a whole voxel. The geometric
    // middle, index (4.5, 5, 1.5), would fall between slices.
    expectNear(crosshairIndex(state), {5, 5, 2});
    EXPECT_EQ(state.sliceIndex(), 2);
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal})
        expectNear(state.mapping(pane).centre, state.crosshair());
}

TEST(MprState, MovingTheCrosshairKeepsThePanesOwnPlane)
{
    VLMprState state = stateOf(volume({20, 20, 20}, {1, 1, 1}, axialStack));
    const glm::dvec3 before = state.crosshair();
    const glm::dvec2 pixel(40.5, 150.5);
    const glm::dvec3 target = state.mapping(VLPlane::axial).patientFromPixel(pixel);
    state.moveCrosshairTo(VLPlane::axial, pixel);
    expectNear(state.crosshair(), target);
    EXPECT_NEAR(state.crosshair().z, before.z, tight);
    // Dragging the coronal plane's line (horizontal on the axial pane) moves y only.
    const glm::dvec3 moved = state.crosshair();
    // A line moves only along the normal of the plane it shows, so the 170 has no effect. At 10
    // pixels per voxel, pixel 60 is index 60 / 10 − 0.5 = 5.5, and with the origin at 30 that is
    // patient y 35.5.
    state.moveLineTo(VLPlane::axial, VLCrosshairPart::horizontalLine, {170, 60});
    EXPECT_NEAR(state.crosshair().x, moved.x, tight);
    EXPECT_NEAR(state.crosshair().z, moved.z, tight);
    EXPECT_NEAR(state.crosshair().y, state.mapping(VLPlane::axial).patientFromPixel({170, 60}).y, 1e-9);
    // A click beyond the volume stops the crosshair at its edge.
    state.moveCrosshairTo(VLPlane::axial, {-500, 60});
    // The limit is the centre of the outermost voxel, index 0, not its face at −0.5, so there is
    // still a sample under the crosshair.
    EXPECT_NEAR(crosshairIndex(state).x, 0.0, 1e-6);
    // A pane without pixels yet has no pixel to move to.
    state.setViewport(VLPlane::coronal, {0, 0});
    const glm::dvec3 kept = state.crosshair();
    state.moveCrosshairTo(VLPlane::coronal, {10, 10});
    expectNear(state.crosshair(), kept);
}

TEST(MprState, StepsWholeVoxelsAlongTheNormalUpToTheEdge)
{
    struct Case {
        VLPlane pane;
        int voxels;
        glm::dvec3 index;
    };
    // 10 × 11 × 4 starts at (5, 5, 2); the coronal normal is +y, the sagittal −x.
    const Case cases[] = {
        {VLPlane::axial, 1, {5, 5, 3}},    {VLPlane::axial, -2, {5, 5, 0}}, {VLPlane::axial, 9, {5, 5, 3}},
        {VLPlane::coronal, 3, {5, 8, 2}},  {VLPlane::coronal, -9, {5, 0, 2}},
        {VLPlane::sagittal, 2, {3, 5, 2}}, {VLPlane::sagittal, -40, {9, 5, 2}},
    };
    for (const Case &c : cases) {
        // Each case needs a new state, as steps would add up otherwise. A step counts voxels
        // whatever the spacing, and one that is too long stops at the last voxel instead of being
        // refused: 2 + 9 ends at slice 3 of 4.
        VLMprState state = stateOf(volume({10, 11, 4}, {0.5f, 2.0f, 3.0f}, axialStack));
        state.step(c.pane, c.voxels);
        expectNear(crosshairIndex(state), c.index);
    }
}

TEST(MprState, SliceIndexFollowsTheCrosshairAlongZ)
{
    VLMprState state = stateOf(volume({4, 4, 8}, {1, 1, 2.5f}, sagittalStack));
    const glm::dvec3 before = crosshairIndex(state);
    // The calls share one state, so each must reach its slice from wherever the last one stopped.
    // The index is held to 0..7 for 8 slices. It counts along the stack's own z, which is patient
    // −x here, not the axial normal.
    for (const auto &[set, got] : {std::pair<int64_t, int64_t>{3, 3}, {-5, 0}, {100, 7}, {6, 6}}) {
        state.setSliceIndex(set);
        EXPECT_EQ(state.sliceIndex(), got);
        expectNear(crosshairIndex(state), {before.x, before.y, double(got)});
    }
}

TEST(MprState, RotationTiltsTheOtherTwoPlanesAndResetUndoesIt)
{
    VLMprState state = stateOf(volume({20, 20, 20}, {1, 1, 1}, axialStack));
    const glm::dvec3 crosshair = state.crosshair();
    // The turn is about the axial normal through the crosshair. That leaves the axial plane and
    // the crosshair in place and turns the other two planes together, so they stay perpendicular
    // to each other.
    state.rotateBy(VLPlane::axial, pi / 6);
    EXPECT_TRUE(state.oblique());
    expectNear(state.mapping(VLPlane::axial).normal, {0, 0, 1});
    // L turned 30° towards P about S; the traces on the axial pane turn alike.
    expectNear(state.mapping(VLPlane::coronal).right, {std::cos(pi / 6), std::sin(pi / 6), 0});
    expectNear(state.mapping(VLPlane::sagittal).normal, {-std::cos(pi / 6), -std::sin(pi / 6), 0});
    const VLMprState::Lines lines = state.lines(VLPlane::axial);
    expectNear(lines.horizontal, {std::cos(pi / 6), std::sin(pi / 6)});
    expectNear(lines.vertical, {-std::sin(pi / 6), std::cos(pi / 6)});
    expectNear(state.crosshair(), crosshair);
    state.resetOrientation();
    EXPECT_FALSE(state.oblique());
    expectNear(state.mapping(VLPlane::coronal).right, {1, 0, 0});

    // A drag a quarter turn clockwise around the centre is a quarter turn:
    // the sagittal plane's trace now runs across the pane.
    const glm::dvec2 centre = state.lines(VLPlane::axial).centre;
    // Only the angle around the centre counts, so the different radii of 50 and 30 do not matter.
    // From right of the centre to below it is +90°, because y points down.
    state.rotate(VLPlane::axial, centre + glm::dvec2(50, 0), centre + glm::dvec2(0, 30));
    expectNear(state.mapping(VLPlane::coronal).right, {0, 1, 0});
    // The lines are named by how they run on the pane, not by a fixed plane. After the quarter
    // turn the two planes have changed places, so code that drags a line has to ask for its plane
    // anew.
    EXPECT_EQ(state.lines(VLPlane::axial).horizontalPlane, VLPlane::sagittal);
}

TEST(MprState, LinesOfEachPane)
{
    const VLMprState state = stateOf(volume({20, 20, 20}, {1, 1, 1}, axialStack));
    struct Case {
        VLPlane pane, horizontal, vertical;
    };
    for (const Case &c : {Case{VLPlane::axial, VLPlane::coronal, VLPlane::sagittal},
                          Case{VLPlane::coronal, VLPlane::axial, VLPlane::sagittal},
                          Case{VLPlane::sagittal, VLPlane::axial, VLPlane::coronal}}) {
        const VLMprState::Lines lines = state.lines(c.pane);
        EXPECT_EQ(lines.horizontalPlane, c.horizontal);
        EXPECT_EQ(lines.verticalPlane, c.vertical);
        expectNear(lines.horizontal, {1, 0});
        expectNear(lines.vertical, {0, 1});
        expectNear(lines.centre, state.mapping(c.pane).pixelFromPatient(state.crosshair()));
    }
}

TEST(MprState, HitTestFindsCentreHandlesAndLines)
{
    // 21 voxels of 1 mm on 210 pixels: the centre voxel 10 sits at pixel 105.
    const VLMprState state = stateOf(volume({21, 21, 21}, {1, 1, 1}, axialStack), {210, 210});
    const glm::dvec2 centre = state.lines(VLPlane::axial).centre;
    expectNear(centre, {105, 105});
    // Handles at 0.8 of the 105 pixels to each edge: 84 pixels out.
    struct Case {
        glm::dvec2 offset;
        VLCrosshairPart part;
    };
    // Centre and handles lie on the lines, so they must win over them or a line would take the
    // grab. The offsets fix the reach: 5 pixels from a line still grabs it, 7 do not, and (−80, 3)
    // is 5 pixels from its handle at −84. The lines go on beyond the handles, as (−100, −2) shows.
    const Case cases[] = {
        {{0, 0}, VLCrosshairPart::centre},
        {{4, -4}, VLCrosshairPart::centre},
        {{84, 0}, VLCrosshairPart::rotationHandle},
        {{-80, 3}, VLCrosshairPart::rotationHandle},
        {{3, 85}, VLCrosshairPart::rotationHandle},
        {{40, 5}, VLCrosshairPart::horizontalLine},
        {{-100, -2}, VLCrosshairPart::horizontalLine},
        {{-5, 50}, VLCrosshairPart::verticalLine},
        {{2, -30}, VLCrosshairPart::verticalLine},
        {{40, 40}, VLCrosshairPart::none},
        {{-20, 7}, VLCrosshairPart::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(state.hitTest(VLPlane::axial, centre + c.offset), c.part) << c.offset.x << "," << c.offset.y;
}

TEST(MprState, OneSliceHasOnlyItsOwnPlane)
{
    const VLMprState one = stateOf(volume({8, 8, 1}, {1, 1, 1}, axialStack));
    EXPECT_TRUE(one.paneEnabled(VLPlane::axial));
    EXPECT_FALSE(one.paneEnabled(VLPlane::coronal));
    EXPECT_FALSE(one.paneEnabled(VLPlane::sagittal));
    EXPECT_EQ(one.paneNote(VLPlane::coronal), "one slice: no coronal plane");
    EXPECT_EQ(one.paneNote(VLPlane::sagittal), "one slice: no sagittal plane");
    EXPECT_EQ(one.paneNote(VLPlane::axial), "");
    EXPECT_EQ(one.hitTest(VLPlane::coronal, {100, 100}), VLCrosshairPart::none);
    // The fourth column is where the middle of the pane lands. At −1 it lies outside the texture's
    // range of 0 to 1, so a disabled pane finds no sample of the volume there.
    EXPECT_EQ(one.draw(VLPlane::coronal).textureFromPane[3], glm::vec4(-1, -1, -1, 1));
    EXPECT_EQ(one.sliceIndex(), 0);
    // A single coronal slice keeps the coronal pane instead.
    const VLMprState coronal = stateOf(volume({8, 8, 1}, {1, 1, 1}, coronalStack));
    // Which pane survives depends on how the slice lies in the patient: this stack's z is patient
    // y, the coronal normal, so an axial cut would be one voxel thick.
    EXPECT_TRUE(coronal.paneEnabled(VLPlane::coronal));
    EXPECT_EQ(coronal.paneNote(VLPlane::axial), "one slice: no axial plane");
    const VLMprState two = stateOf(volume({8, 8, 2}, {1, 1, 1}, axialStack));
    for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal}) {
        EXPECT_TRUE(two.paneEnabled(pane));
        EXPECT_GT(two.mapping(pane).millimetresPerPixel(), 0.0);
    }
}

TEST(MprState, AVolumeWithoutUsableSpacingDisablesEverythingWithoutNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const glm::vec3 spacing : {glm::vec3(0, 1, 1), glm::vec3(1, nan, 1), glm::vec3(1, 1, -2)}) {
        VLMprState state = stateOf(volume({8, 8, 8}, spacing, axialStack));
        state.moveCrosshairTo(VLPlane::axial, {50, 50});
        state.step(VLPlane::coronal, 3);
        state.rotateBy(VLPlane::sagittal, 1.0);
        state.zoomAbout(VLPlane::axial, {10, 10}, 2.0);
        state.setSliceIndex(4);
        for (VLPlane pane : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal}) {
            EXPECT_FALSE(state.paneEnabled(pane));
            EXPECT_FALSE(state.paneNote(pane).empty());
            EXPECT_EQ(state.hitTest(pane, {50, 50}), VLCrosshairPart::none);
            const VLPaneMapping &m = state.mapping(pane);
            const glm::dvec3 p = m.patientFromPixel({3, 4});
            const glm::dvec2 q = m.pixelFromPatient({1, 2, 3});
            // One sum covers all six values: a NaN or infinity in one term leaves the total NaN or
            // infinite, and opposite infinities give NaN.
            EXPECT_TRUE(std::isfinite(p.x + p.y + p.z + q.x + q.y + m.millimetresPerPixel()));
            EXPECT_FALSE(m.probe(*state.volume(), {50, 50}));
        }
        // Neither the middle of the 8 slices nor setSliceIndex(4) shows here: without usable
        // spacing the index stays 0.
        EXPECT_EQ(state.sliceIndex(), 0);
    }
}
