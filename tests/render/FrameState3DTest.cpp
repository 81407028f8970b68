/*
 * Checks the per-frame state of the 3D view without drawing a picture. The tests build a state
 * over a small synthetic volume, change its fields or feed it mouse deltas, and compare the
 * numbers that come out. Inputs such as zoom, rotation, cuts, window, pose and tile take effect in
 * the uniforms when updateUniforms runs, so a test calls it before reading them. Its result says
 * whether there is anything to draw. The later tests cover sampling step, opacity per step, the
 * transfer table and the reduced resolution used during interaction.
 */
#include "RenderFixtures.h"
#include "VLFrameState3D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The drawable size is set here because updateUniforms returns false while the viewport has no
// height, and most tests need a usable projection. The volume's constant value 7 plays no part in
// the expected results.
VLFrameState3D smallState()
{
    VLFrameState3D state(makeVolume(4, 4, 4, [](auto, auto, auto) { return int16_t(7); }));
    state.drawableSizeWillChange(800, 600);
    return state;
}

// One frame's state steps, as the renderer runs them.
void frame(VLFrameState3D &state, const VLMouseDeltas &deltas)
{
    // Width and level come from static functions that take the old value and return the new one,
    // so the caller must store the result; applyMotion changes zoom and rotation in place.
    state.ww = VLFrameState3D::widthAfter(state.ww, deltas);
    state.wl = VLFrameState3D::levelAfter(state.wl, deltas);
    state.applyMotion(deltas);
    // Runs last because it copies ww and wl into wlww and builds the view from the zoom and
    // rotation just changed. Run earlier, the uniforms would lag one frame behind the input.
    state.updateUniforms();
}

} // namespace

TEST(FrameState3D, StartsUnrotatedWithTheSampleWindow)
{
    VLFrameState3D state = smallState();
    EXPECT_EQ(state.wl, 738);
    EXPECT_EQ(state.ww, 1384);
    EXPECT_EQ(state.wlww[0], 738);
    EXPECT_EQ(state.wlww[1], 1384);
    EXPECT_EQ(state.zoom, 0.0f);
    EXPECT_EQ(state.xrot + state.yrot + state.zrot, 0.0f);
    EXPECT_EQ(state.xcept, 1.0f);
    EXPECT_EQ(state.xceptBtm, 0.0f);
    EXPECT_EQ(state.zcept, 1.0f);
    EXPECT_EQ(state.clutmode, 0);
    EXPECT_EQ(state.uniforms.viewMatrix, glm::mat4(1.0f));
    EXPECT_EQ(state.width, 4u);
}

TEST(FrameState3D, VolumeUpdateResetsTheView)
{
    VLFrameState3D state = smallState();
    // These fields are moved off their starting values first, so that the checks below can tell a
    // reset from a field that was never touched.
    state.zoom = 1.5f;
    state.xrot = 2.0f;
    state.xcept = 0.3f;
    state.zceptBtm = 0.2f;
    state.clutmode = 1;
    const auto other = makeVolume(8, 6, 5, [](auto, auto, auto) { return int16_t(1); }, 0.5f, 0.25f, 2.0f);
    state.updateVolumeDataWithVLData(*other);
    // An update brings its own window, level -10 and width 1300, not the 738 and 1384 a newly
    // built state starts with.
    EXPECT_EQ(state.wl, -10);
    EXPECT_EQ(state.ww, 1300);
    EXPECT_EQ(state.zoom, 0.0f);
    EXPECT_EQ(state.xrot, 0.0f);
    EXPECT_EQ(state.xcept, 1.0f);
    EXPECT_EQ(state.zceptBtm, 0.0f);
    EXPECT_EQ(state.clutmode, 0);
    EXPECT_EQ(state.width, 8u);
    EXPECT_EQ(state.height, 6u);
    EXPECT_EQ(state.depth, 5u);
    EXPECT_EQ(state.spacing.y, 0.25f);
    EXPECT_EQ(state.data, other->data()); // shared, not copied
    // 240 voxels of two bytes each, 480 bytes in all.
    EXPECT_EQ(state.volumeBytes(), 8u * 6 * 5 * 2);
    EXPECT_NE(state.vdata, other); // vdata stays as it was
}

// Each unit of x adds 2 to the width and each unit of y takes 2 off the level: 5 gives +10, and -1
// gives +2. Passing the same deltas again adds the same amount again, so a held value keeps moving
// the window.
TEST(FrameState3D, RightDragMovesWidthAndLevelEveryFrame)
{
    VLFrameState3D state = smallState();
    const VLMouseDeltas drag{.rdeltaX = 5, .rdeltaY = -1, .rdragX = 5, .rdragY = -1};
    frame(state, drag);
    EXPECT_EQ(state.ww, 1384 + 10);
    EXPECT_EQ(state.wl, 738 + 2);
    frame(state, drag);
    EXPECT_EQ(state.ww, 1384 + 20);
    EXPECT_EQ(state.wl, 738 + 4);
    EXPECT_EQ(state.wlww[1], 1404);
}

// With rdragX and rdragY left at their defaults, the rdelta values have no effect on the window.
// The left-drag value still counts: three frames of -0.005 × 4 turn yrot to -0.06.
TEST(FrameState3D, LastRightDragEventAloneMovesNothing)
{
    VLFrameState3D state = smallState();
    for (int i = 0; i < 3; ++i)
        frame(state, {.deltaX = 4, .rdeltaX = 5, .rdeltaY = -1});
    EXPECT_EQ(state.ww, 1384);
    EXPECT_EQ(state.wl, 738);
    EXPECT_NEAR(state.yrot, -0.06f, 1e-6); // the rotation keeps its rate
}

TEST(FrameState3D, WheelValueKeepsZooming)
{
    VLFrameState3D state = smallState();
    const VLMouseDeltas wheel{0, 0, -3, 0, 0};
    frame(state, wheel);
    EXPECT_FLOAT_EQ(state.zoom, -0.3f);
    frame(state, wheel);
    // The zoom is stored as a float but the next step is added in double and then narrowed, so the
    // expected value is built the same way.
    EXPECT_FLOAT_EQ(state.zoom, float(double(-0.3f) - 0.3));
    // The eye sits at zoom - 2 on z, so a zoom of about -0.6 puts it near -2.6.
    EXPECT_LT(state.uniforms.cameraPosition.z, -2.5f); // moving away
}

// Vertical motion turns about x and horizontal motion about y with the opposite sign: -6 gives
// -0.03 and 4 gives -0.02. The comparison is exact, so doing the product in float could fail it.
TEST(FrameState3D, LeftDragRotatesInDoublePrecision)
{
    VLFrameState3D state = smallState();
    frame(state, {4, -6, 0, 0, 0});
    EXPECT_EQ(state.xrot, float(0.0 + 0.005 * -6));
    EXPECT_EQ(state.yrot, float(0.0 - 0.005 * 4));
    EXPECT_EQ(state.ww, 1384);
}

TEST(FrameState3D, ClutmodeReachesTheShaderAsItsLowByte)
{
    VLFrameState3D state = smallState();
    // 257 is 0x101, whose low byte is 1.
    state.clutmode = 257;
    state.updateUniforms();
    EXPECT_EQ(state.uniforms.clutmode, 1);
}

TEST(FrameState3D, CutsReachTheUniforms)
{
    VLFrameState3D state = smallState();
    state.xcept = 0.5f;
    state.yceptBtm = 0.25f;
    state.updateUniforms();
    EXPECT_EQ(state.uniforms.intercept, glm::vec4(0.5f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(state.uniforms.interceptBtm, glm::vec4(0.0f, 0.25f, 0.0f, 0.0f));
}

TEST(FrameState3D, LevelAndWidthReachTheShaderAsLow32Bits)
{
    VLFrameState3D state = smallState();
    // The low half of 2^32 + 5 is 5, while -1 keeps its sign because its low 32 bits are all ones.
    state.wl = (int64_t(1) << 32) + 5;
    state.ww = -1;
    state.updateUniforms();
    EXPECT_EQ(state.wlww[0], 5);
    EXPECT_EQ(state.wlww[1], -1);
}

TEST(FrameState3D, EyeOnTheTargetDrawsNothingAndStaysFinite)
{
    VLFrameState3D state = smallState();
    // A zoom of 2 cancels the eye's distance of 2, leaving no viewing direction to normalise. The
    // matrix must not pick up NaN, and the next usable zoom must draw again.
    state.zoom = 2.0f;
    EXPECT_FALSE(state.updateUniforms());
    EXPECT_TRUE(std::isfinite(state.uniforms.viewMatrix[0][0]));
    state.zoom = 1.0f;
    EXPECT_TRUE(state.updateUniforms());
}

TEST(FrameState3D, DrawableWithoutHeightDrawsNothing)
{
    VLFrameState3D state = smallState();
    // The fraction is dropped, so 0.7 becomes a height of 0, which would otherwise be the divisor
    // of the aspect ratio.
    state.drawableSizeWillChange(800, 0.7);
    EXPECT_EQ(state.viewportSize[1], 0u);
    EXPECT_FALSE(state.updateUniforms());
    EXPECT_TRUE(std::isfinite(state.uniforms.projectionMatrix[0][0]));
}

TEST(FrameState3D, ShortBufferIsNotUploaded)
{
    auto volume = makeVolume(4, 4, 4, [](auto, auto, auto) { return int16_t(0); });
    // The header now claims 80 voxels while the buffer still holds 64. A size of 0 keeps an upload
    // from reading past its end.
    volume->setDepth(5);
    VLFrameState3D state(volume);
    EXPECT_EQ(state.volumeBytes(), 0u);
}

TEST(FrameState3D, VolumeOverThe3DTextureLimitIsNamed)
{
    // A side equal to the limit passes; one voxel more on any single axis is refused, so each axis
    // has its own case.
    const struct {
        uint64_t width, height, depth;
        bool refused;
    } cases[] = {{8, 8, 8, false}, {9, 8, 8, true}, {8, 9, 8, true}, {8, 8, 9, true}};
    for (const auto &c : cases) {
        const VLFrameState3D state(makeVolume(c.width, c.height, c.depth, [](auto, auto, auto) { return int16_t(0); }));
        const std::string problem = state.textureProblem(8);
        EXPECT_EQ(!problem.empty(), c.refused) << c.width << "x" << c.height << "x" << c.depth;
        if (c.refused) {
            EXPECT_NE(problem.find("at most 8"), std::string::npos);
        }
    }
}

TEST(FrameState3D, StepIsHalfTheSmallestSpacing)
{
    struct Case {
        float sx, sy, sz;
        double step;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0.5}, {0.7f, 0.7f, 2.5f, 0.35}, {3.0f, 0.4f, 1.0f, 0.2},
        {0.0f, 0.0f, 0.0f, 0.5}, // no usable spacing: half a millimetre
    };
    for (const Case &c : cases) {
        VLFrameState3D state(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }, c.sx, c.sy, c.sz));
        EXPECT_NEAR(state.stepMm(), c.step, 1e-6) << c.sx << " " << c.sy << " " << c.sz;
    }
}

// The value per step is 1 - (1 - alpha)^step. For 0.4 at half a millimetre that is 1 - √0.6, about
// 0.225, and two such steps let through the same light as one full millimetre. Opacities 0 and 1
// stay as they are.
TEST(FrameState3D, OpacityCorrectionKeepsTheOpacityPerMillimetre)
{
    for (float alpha : {0.0f, 0.05f, 0.3f, 0.9f, 1.0f})
        for (double step : {0.1, 0.25, 0.5, 1.0, 2.0}) {
            // 1 / step steps make one millimetre.
            const double through = 1.0 - std::pow(1.0 - double(VLFrameState3D::stepOpacity(alpha, step)), 1.0 / step);
            EXPECT_NEAR(through, alpha, 1e-5) << alpha << " " << step;
        }
    EXPECT_FLOAT_EQ(VLFrameState3D::stepOpacity(0.4f, 1.0), 0.4f);
    EXPECT_LT(VLFrameState3D::stepOpacity(0.4f, 0.5), 0.4f);
}

TEST(FrameState3D, TransferTableIsThePresetAtTheWindowPerStep)
{
    VLFrameState3D state = smallState();
    VLTransferFunction preset;
    preset.level = 100;
    preset.width = 200;
    preset.colours = {{0.0, glm::vec3(0.0f)}, {200.0, glm::vec3(1.0f)}};
    preset.opacities = {{0.0, 0.0f}, {200.0, 0.8f}};
    preset.shading.enabled = true;
    state.takePreset(preset);
    EXPECT_EQ(state.wl, 100);
    EXPECT_EQ(state.ww, 200);
    EXPECT_TRUE(state.shading);
    state.wl = 200; // moves the points up by 100
    state.ww = 400; // and stretches them twice as far apart
    const VLFrameState3D::TransferTable table = state.transferTable(0.5);
    ASSERT_EQ(table.entries.size(), size_t(VLFrameState3D::transferEntries));
    // A point moves to (x - 100) × 2 + 200: the one at 0 stays at 0 and the one at 200 goes to
    // 400.
    EXPECT_DOUBLE_EQ(table.low, 0.0);
    EXPECT_DOUBLE_EQ(table.high, 400.0);
    // Opacity is corrected for the step, 1 - √0.2 or about 0.553, but colour is not.
    EXPECT_NEAR(table.entries.back().a, VLFrameState3D::stepOpacity(0.8f, 0.5), 1e-6);
    EXPECT_NEAR(table.entries.back().r, 1.0f, 1e-6);
    EXPECT_EQ(table.entries.front().a, 0.0f);
    EXPECT_EQ(state.windowedPreset().level, 200.0);
}

TEST(FrameState3D, InteractiveFractionAdaptsToTheTargetFrameTime)
{
    VLFrameState3D state = smallState(); // 800 × 600
    state.targetFrameMs = 50.0;
    state.interactiveScale = 1.0;
    // Frame time proportional to the pixel count: 200 ms at full size.
    auto frameTime = [&state] { return 200.0 * state.interactiveScale * state.interactiveScale; };
    for (int i = 0; i < 30; ++i)
        state.interactiveFrameTook(frameTime());
    // It settles a little under the target: 0.85 × 50 ms.
    EXPECT_NEAR(frameTime(), 42.5, 2.0);
    // The fraction scales both sides, so time goes with its square: √0.2125 is about 0.46, or
    // roughly 369 × 277 pixels.
    EXPECT_NEAR(state.interactiveScale, std::sqrt(42.5 / 200.0), 0.02);
    const std::array<uint32_t, 2> size = state.interactiveSize();
    EXPECT_NEAR(double(size[0]), 800.0 * state.interactiveScale, 1.0);
    EXPECT_NEAR(double(size[1]), 600.0 * state.interactiveScale, 1.0);

    // One slow frame moves the fraction only a step; very slow frames stop at the floor.
    const double before = state.interactiveScale;
    state.interactiveFrameTook(5000.0);
    // The frame took 100 times the target, yet one measurement may cut the fraction by about 30
    // percent at most, so a single hiccup does not ruin the picture.
    EXPECT_GE(state.interactiveScale, before * 0.69);
    for (int i = 0; i < 30; ++i)
        state.interactiveFrameTook(5000.0);
    EXPECT_EQ(state.interactiveScale, VLFrameState3D::minimumInteractiveScale);
    // Fast frames grow it back to full size, never beyond.
    for (int i = 0; i < 30; ++i)
        state.interactiveFrameTook(1.0);
    EXPECT_EQ(state.interactiveScale, 1.0);
    EXPECT_EQ(state.interactiveSize()[0], 800u);
    // A frame of no time or a target of none changes nothing.
    state.interactiveFrameTook(0.0);
    EXPECT_EQ(state.interactiveScale, 1.0);
}

// The eye is given in the volume's axes, not the patient's. In the sagittal case the volume's x
// runs along patient +y, so the front lies at -x. With slices toward the feet the three directions
// form a left-handed set, which a rotation cannot produce, so the cube is mirrored in z.
TEST(FrameState3D, APosePlacesTheEyeAndMayMirrorTheCube)
{
    struct Case {
        const char *name;
        std::array<double, 9> direction;
        glm::vec3 eye;
        float zScale;
    };
    // Anterior view: the eye on the patient's front (−y in LPS), 2 from the centre.
    const Case cases[] = {
        {"slices toward the head", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, -2, 0}, 1.0f},
        {"slices toward the feet", {1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, -2, 0}, -1.0f},
        {"sagittal", {0, 1, 0, 0, 0, -1, -1, 0, 0}, {-2, 0, 0}, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLFrameState3D state = smallState();
        state.pose = *VLPatientViews::pose(VLPatientView::anterior, c.direction);
        ASSERT_TRUE(state.updateUniforms());
        EXPECT_NEAR(state.uniforms.cameraPosition.x, c.eye.x, 1e-5);
        EXPECT_NEAR(state.uniforms.cameraPosition.y, c.eye.y, 1e-5);
        EXPECT_NEAR(state.uniforms.cameraPosition.z, c.eye.z, 1e-5);
        EXPECT_FLOAT_EQ(state.uniforms.modelMatrix[2][2], c.zScale);
    }
    VLFrameState3D reset = smallState();
    reset.pose.mirrorZ = true;
    reset.updateVolumeDataWithVLData(*reset.vdata);
    EXPECT_EQ(reset.pose, VLCameraPose{});
}

// A tile is given as left, bottom, right, top in clip space. For the quarter, x becomes 2x - w, so
// with w = 2 the values 0 and 2 map to -2 and 2. The shift is scaled by w so that it survives the
// perspective division.
TEST(FrameState3D, ATileTakesItsShareOfClipSpace)
{
    EXPECT_EQ(VLFrameState3D::tileMatrix({-1, -1, 1, 1}), glm::mat4(1.0f));
    // The upper-right quarter: its corners become the viewport's, w kept.
    const glm::mat4 m = VLFrameState3D::tileMatrix({0, 0, 1, 1});
    const glm::vec4 low = m * glm::vec4(0, 0, 0.3f, 2);
    const glm::vec4 high = m * glm::vec4(2, 2, 0.3f, 2);
    EXPECT_EQ(low, glm::vec4(-2, -2, 0.3f, 2));
    EXPECT_EQ(high, glm::vec4(2, 2, 0.3f, 2));
    VLFrameState3D state = smallState();
    ASSERT_TRUE(state.updateUniforms());
    const glm::mat4 whole = state.uniforms.projectionMatrix;
    state.tile = glm::vec4(0, 0, 1, 1);
    ASSERT_TRUE(state.updateUniforms());
    // The tile matrix goes on the left, since it acts on the projection's output.
    EXPECT_EQ(state.uniforms.projectionMatrix, m * whole);
}
