/*
 * Draws small synthetic volumes through the 3D ray caster and judges the picture by its
 * silhouette, by the pixel at the centre or by counters of the renderer. The volumes are simple
 * enough to predict the result by hand: constant cubes, a profile along the viewing direction, one
 * bright block. Drawing cases make a square target first, draw with frame() and release the
 * renderer at the end. Volumes, windows and presets set on the renderer take effect in the next
 * frame, so several pictures can be compared within one case.
 */
#include "GLTestSupport.h"
#include "RenderFixtures.h"
#include "VLBrickGrid.h"
#include "VLColourTable.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>

#include <cmath>

namespace {

// The middle of the picture lies at (side − 1) / 2 = 47.5; pixel side / 2 = 48 stands for the
// central ray.
constexpr int side = 96;

std::shared_ptr<VLData> constantCube(int16_t value = 1000)
{
    return makeVolume(32, 32, 32, [value](auto, auto, auto) { return value; });
}

// The threshold, 30 of at most 765, keeps nearly black pixels out of the silhouette.
bool lit(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 30;
}

// The box starts inverted, so the first lit pixel sets all four edges. With an area of 0 the edges
// mean nothing, which is why callers check the area first.
struct Silhouette {
    int area = 0;
    int left = side, right = -1, top = side, bottom = -1;
    int asymmetric = 0; // pixels whose mirror image across the vertical centre line differs
    int leftHalf = 0;
};

Silhouette silhouette(const QImage &image)
{
    Silhouette s;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Must come before dark pixels are skipped. A pair that differs is met from both sides
            // and so counts twice.
            if (lit(image.pixel(x, y)) != lit(image.pixel(image.width() - 1 - x, y)))
                ++s.asymmetric;
            if (!lit(image.pixel(x, y)))
                continue;
            ++s.area;
            s.leftHalf += x < image.width() / 2;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y);
        }
    return s;
}

class Renderer3DGL : public GLTest {
protected:
    // A renderer on the constant cube with every sample windowed to g = 1.
    std::unique_ptr<VLRenderer3D> cubeRenderer()
    {
        // The window becomes 0 … 1000, with the cube's samples of 1000 exactly at its upper end.
        auto renderer = std::make_unique<VLRenderer3D>(nullptr, constantCube());
        renderer->setWl(500);
        renderer->setWw(1000);
        return renderer;
    }
};

} // namespace

TEST_F(Renderer3DGL, ConstantCubeIsCentredAndSymmetric)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    const Silhouette s = silhouette(frame(*renderer));
    // The area has to lie between a tenth of the picture and all of it: a cube filling the target
    // would pass the centring checks whatever its position.
    ASSERT_GT(s.area, side * side / 10);
    EXPECT_LT(s.area, side * side);
    EXPECT_NEAR((s.left + s.right) / 2.0, (side - 1) / 2.0, 1.0);
    EXPECT_NEAR((s.top + s.bottom) / 2.0, (side - 1) / 2.0, 1.0);
    EXPECT_LE(s.asymmetric, s.area / 100);
    release(*renderer);
}

TEST_F(Renderer3DGL, LowerZoomShrinksTheSilhouette)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    const Silhouette near = silhouette(frame(*renderer));
    renderer->setZoom(-1.0f);
    const Silhouette far = silhouette(frame(*renderer));
    // The farther cube must lose at least 30 percent of its area, far more than edge pixels could
    // account for.
    EXPECT_LT(far.area, near.area * 7 / 10);
    EXPECT_NEAR((far.left + far.right) / 2.0, (side - 1) / 2.0, 1.0);
    release(*renderer);
}

TEST_F(Renderer3DGL, CutAtHalfXLosesHalf)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    const Silhouette whole = silhouette(frame(*renderer));
    renderer->setXcept(0.5f);
    const Silhouette upperCut = silhouette(frame(*renderer));
    EXPECT_NEAR(double(upperCut.area) / whole.area, 0.5, 0.1);
    // The camera looks along +z with its right along −x: the half x < 0.5 lies right.
    EXPECT_LE(upperCut.leftHalf, upperCut.area / 50);
    // The upper cut is opened again first; both cuts at 0.5 together would leave no volume between
    // them.
    renderer->setXcept(1.0f);
    renderer->setXceptBtm(0.5f);
    const Silhouette lowerCut = silhouette(frame(*renderer));
    EXPECT_NEAR(double(lowerCut.area) / whole.area, 0.5, 0.1);
    EXPECT_GE(lowerCut.leftHalf, lowerCut.area * 49 / 50);
    release(*renderer);
}

TEST_F(Renderer3DGL, ColourTablesDiffer)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    // The window moves to 400 … 1400, where 1000 lies at 600 / 1000.
    renderer->setWl(900); // g = 0.6 for every sample
    const QRgb ct = frame(*renderer).pixel(side / 2, side / 2);
    renderer->setClutmode(1);
    const QRgb grey = frame(*renderer).pixel(side / 2, side / 2);
    EXPECT_GT(qRed(ct), qBlue(ct) + 10);
    EXPECT_NEAR(qRed(grey), qGreen(grey), 1);
    EXPECT_NEAR(qGreen(grey), qBlue(grey), 1);
    EXPECT_NE(ct, grey);
    release(*renderer);
}

TEST_F(Renderer3DGL, EachPixelIsCompositedOnce)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    renderer->setWl(900); // g = 0.6: faint, so a second ray would show
    const QRgb pixel = frame(*renderer).pixel(side / 2, side / 2);
    // 32 samples along the central ray, front to back over black.
    const glm::vec4 entry = VLColourTable::lookup(0, 0.6f);
    // Each sample lets 1 − a of the light through, so 32 equal samples let through (1 − a)^32. As
    // the colour is the same along the ray, the pixel is that colour times the accumulated
    // opacity.
    const float alpha = 1.0f - std::pow(1.0f - entry.a, 32.0f);
    EXPECT_NEAR(qRed(pixel), 255.0f * entry.r * alpha, 3.0f);
    EXPECT_NEAR(qGreen(pixel), 255.0f * entry.g * alpha, 3.0f);
    // What a second ray over the same pixel would give: an opacity of 0.6 would become 1 − 0.4 ·
    // 0.4 = 0.84. The last check makes sure that this differs visibly from the pixel, since
    // otherwise the case could not detect it.
    const float twice = 1.0f - (1.0f - alpha) * (1.0f - alpha);
    EXPECT_GT(std::fabs(255.0f * entry.r * twice - qRed(pixel)), 10.0f);
    release(*renderer);
}

TEST_F(Renderer3DGL, VolumeIsUploadedOncePerVolumeAndLazily)
{
    ASSERT_TRUE(makeTarget(side, side));
    VLRenderer3D renderer(nullptr, constantCube());
    const auto replacement = constantCube(1500);
    // The first cube is replaced before anything is drawn, so it never reaches the GPU: the count
    // stays 0 here and is 1 after the first frames.
    renderer.updateVolumeDataWithVLData(*replacement); // before the first frame
    EXPECT_EQ(renderer.textureUploads(), 0);
    for (int i = 0; i < 3; ++i)
        frame(renderer, {1, 1, 0, 1, 1});
    EXPECT_EQ(renderer.textureUploads(), 1);
    // This test's only handle on the volume ends with the statement, while the upload waits for
    // the next frame.
    renderer.updateVolumeDataWithVLData(*constantCube(200));
    frame(renderer);
    frame(renderer);
    EXPECT_EQ(renderer.textureUploads(), 2);
    release(renderer);
}

TEST_F(Renderer3DGL, EyeOnTheCentreDrawsBlack)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    // At zoom 2 the eye sits on the centre of the cube, where no picture is expected; slightly
    // less must draw again.
    renderer->setZoom(2.0f);
    const Silhouette s = silhouette(frame(*renderer));
    EXPECT_EQ(s.area, 0);
    renderer->setZoom(1.8f); // inside the cube: the exit faces cast
    EXPECT_GT(silhouette(frame(*renderer)).area, side * side / 2);
    release(*renderer);
}

TEST_F(Renderer3DGL, RightDragNotifiesEveryFrame)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    QSignalSpy ww(renderer.get(), &VLRenderer3D::wwChanged);
    QSignalSpy wl(renderer.get(), &VLRenderer3D::wlChanged);
    frame(*renderer, {.rdeltaX = 5, .rdeltaY = -1, .rdragX = 5, .rdragY = -1});
    frame(*renderer, {.rdeltaX = 5, .rdeltaY = -1, .rdragX = 5, .rdragY = -1});
    EXPECT_EQ(ww.count(), 2);
    EXPECT_EQ(wl.count(), 2);
    // Two frames of 5 add 20 to the width, and two of −1 add 4 to the level: two units per step of
    // the mouse, against one in the 2D renderer.
    EXPECT_EQ(renderer->ww(), 1020);
    EXPECT_EQ(renderer->wl(), 504);
    release(*renderer);
}

TEST_F(Renderer3DGL, VolumeLargerThanTheGpuTakesIsDrawnReducedAndSaysSo)
{
    ASSERT_TRUE(makeTarget(side, side));
    GLint limit = 0;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    // One column over the limit along x; the other sides stay tiny so that the volume needs little
    // memory.
    VLRenderer3D renderer(nullptr, makeVolume(uint64_t(limit) + 1, 1, 3, [](auto, auto, auto) { return int16_t(0); }));
    QSignalSpy problems(&renderer, &VLMTKViewDelegate::drawingProblem);
    frame(renderer);
    frame(renderer);
    ASSERT_EQ(problems.count(), 1);
    // Halving x alone brings it within the limit, so y and z are not named. Two frames give one
    // message and one upload.
    EXPECT_EQ(problems.at(0).at(0).toString().toStdString(),
              "3D and MPR at 1/2 along x: " + std::to_string(limit + 1) + " columns exceed this GPU's " +
                  std::to_string(limit));
    EXPECT_EQ(renderer.textureUploads(), 1);
    release(renderer);
}

namespace {

// A profile along z only (the central ray's direction): 800 with a minimum
// plateau of 200 at z 4 … 8 and a maximum plateau of 1500 at z 14 … 18.
int16_t profile(uint64_t z)
{
    // Both plateaus are five slices thick, so a ray that samples between voxel centres still meets
    // the full extreme value.
    if (z >= 4 && z <= 8)
        return 200;
    if (z >= 14 && z <= 18)
        return 1500;
    return 800;
}

// The mean of the profile as the ray sees it: linear between voxel centres,
// the end values held out to the faces.
double profileMean()
{
    const int steps = 32000;
    double total = 0.0;
    for (int i = 0; i < steps; ++i) {
        // Turns a position along the 32 slices into voxel-centre coordinates: 4.5, the middle of
        // voxel 4, becomes 4.0. The outer half voxels fall outside 0 … 31 and are clamped to the
        // end values.
        const double z = std::clamp(32.0 * (i + 0.5) / steps - 0.5, 0.0, 31.0);
        const auto below = uint64_t(std::floor(z));
        // At z = 31 there is no slice above; t is 0 there, so the repeated index adds nothing.
        const uint64_t above = std::min<uint64_t>(below + 1, 31);
        const double t = z - double(below);
        total += (1.0 - t) * profile(below) + t * profile(above);
    }
    // Comes to about 815.6: five slices of 200, five of 1500 and 22 of 800 add up to 26100,
    // divided by 32.
    return total / steps;
}

// The linear window in bytes, clamped at both ends. For level 800 and width 2000 it starts at
// −200, so 1500 gives 0.85 · 255 ≈ 217 and 200 gives 51.
double grey(double value, double wl, double ww)
{
    return 255.0 * std::clamp((value - (wl - ww / 2)) / ww, 0.0, 1.0);
}

// A preset that shows only values from 3000 up.
VLTransferFunction highOnly()
{
    VLTransferFunction preset;
    preset.name = "high-only";
    preset.level = 500;
    preset.width = 1000;
    preset.colours = {{0.0, glm::vec3(1.0f)}};
    // Opacity jumps from 0 to 1 within one unit, so a volume is either hidden or opaque and no
    // sample of these tests falls on the slope.
    preset.opacities = {{2999.0, 0.0f}, {3000.0, 1.0f}};
    return preset;
}

} // namespace

TEST_F(Renderer3DGL, ProjectionsShowTheRaysExtremeOrMeanInGrey)
{
    ASSERT_TRUE(makeTarget(side, side));
    VLRenderer3D renderer(nullptr, makeVolume(32, 32, 32, [](auto, auto, uint64_t z) { return profile(z); }));
    // The window spans −200 … 1800 and holds all three expected values, so none of them is hidden
    // by clipping.
    renderer.setWl(800);
    renderer.setWw(2000);
    const struct {
        VLBlendMode mode;
        double value;
    } cases[] = {{VLBlendMode::maximum, 1500.0}, {VLBlendMode::minimum, 200.0}, {VLBlendMode::mean, profileMean()}};
    for (const auto &c : cases) {
        renderer.setBlend(c.mode);
        EXPECT_EQ(renderer.blend(), c.mode);
        const QRgb pixel = frame(renderer).pixel(side / 2, side / 2);
        EXPECT_NEAR(qRed(pixel), grey(c.value, 800, 2000), 2.0) << VLTransferFunction::blendName(c.mode);
        // The channels must match exactly: a projection shows grey and takes no tint from the
        // colour table.
        EXPECT_EQ(qRed(pixel), qGreen(pixel));
        EXPECT_EQ(qGreen(pixel), qBlue(pixel));
    }
    release(renderer);
}

TEST_F(Renderer3DGL, InteractiveFramesShowTheSameObject)
{
    ASSERT_TRUE(makeTarget(side, side));
    auto renderer = cubeRenderer();
    // At g = 0.6 the cube is not at the top of its window, so a wrong opacity in the reduced frame
    // has room to show.
    renderer->setWl(900);
    const QImage full = frame(*renderer);
    EXPECT_FALSE(renderer->lastFrameReduced());
    renderer->setInteractive(true);
    const QImage reduced = frame(*renderer);
    EXPECT_TRUE(renderer->lastFrameReduced());
    EXPECT_LT(renderer->state().interactiveSize()[0], uint32_t(side));
    // Compared in blocks of 8 × 8 pixels, the reduced frame's blur aside.
    const QImage a = full.scaled(side / 8, side / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = reduced.scaled(side / 8, side / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Of the 12 × 12 blocks the outermost ring is left out.
    for (int y = 1; y < a.height() - 1; ++y)
        for (int x = 1; x < a.width() - 1; ++x)
            EXPECT_NEAR(qRed(a.pixel(x, y)), qRed(b.pixel(x, y)), 24) << x << "," << y;
    renderer->setInteractive(false);
    // Leaving interactive mode asks for a frame even without input, since the picture on screen is
    // still the reduced one.
    EXPECT_TRUE(renderer->needsFrame({}));
    frame(*renderer);
    EXPECT_FALSE(renderer->lastFrameReduced());
    release(*renderer);
}

TEST_F(Renderer3DGL, AVolumeThePresetHidesDrawsTheBackground)
{
    ASSERT_TRUE(makeTarget(side, side));
    VLRenderer3D renderer(nullptr, constantCube(1000));
    renderer.setPreset(highOnly());
    EXPECT_EQ(silhouette(frame(renderer)).area, 0);
    // The same preset shows a volume above its threshold.
    renderer.updateVolumeDataWithVLData(*constantCube(3500));
    // The preset is set again after the volume change, so the check does not depend on whether it
    // survives one.
    renderer.setPreset(highOnly());
    EXPECT_GT(silhouette(frame(renderer)).area, side * side / 10);
    release(renderer);
}

TEST_F(Renderer3DGL, OnlyTheVisibleBrickIsDrawn)
{
    // One brick's worth of bright samples in a corner of empty space: the
    // empty bricks are leapt over, the bright one still shows.
    ASSERT_TRUE(makeTarget(side, side));
    // The block is centred across the view, as 24 … 39 has the same middle as 0 … 63, and lies off
    // centre along z alone. Its silhouette must therefore be small but horizontally centred.
    VLRenderer3D renderer(nullptr, makeVolume(64, 64, 64, [](uint64_t x, uint64_t y, uint64_t z) {
                              return int16_t(x >= 24 && x < 40 && y >= 24 && y < 40 && z >= 40 && z < 56 ? 3500 : 0);
                          }));
    renderer.setPreset(highOnly());
    const Silhouette s = silhouette(frame(renderer));
    EXPECT_GT(s.area, 20);
    EXPECT_LT(s.area, side * side / 4);
    EXPECT_NEAR((s.left + s.right) / 2.0, (side - 1) / 2.0, 2.0);
    release(renderer);
}

TEST_F(Renderer3DGL, FaintBricksSampledCoarselyKeepTheirOpacity)
{
    // A uniform white cube seen through its centre: a dense preset is sampled
    // at every step, a faint one every fourth. Both must follow
    // 1 − (1 − α)^L for the same path length L, which the dense one gives.
    ASSERT_TRUE(makeTarget(side, side));
    VLRenderer3D renderer(nullptr, constantCube(1000));
    // One control point gives every value the same colour and opacity, so the window has no say in
    // the picture.
    const auto uniformPreset = [](float opacity) {
        VLTransferFunction preset;
        preset.name = "uniform";
        preset.level = 500;
        preset.width = 1000;
        preset.colours = {{0.0, glm::vec3(1.0f)}};
        preset.opacities = {{0.0, opacity}};
        return preset;
    };
    const double step = renderer.state().stepMm();
    const float dense = 0.05f, faint = 0.005f;
    // Pins the two opacities to different sampling rates; if both had the same code, the
    // comparison below would prove nothing about coarse sampling.
    ASSERT_EQ(VLBrickGrid::stepCode(dense, step), 255);
    ASSERT_EQ(VLBrickGrid::stepCode(faint, step), 64);
    const auto opacityAtCentre = [&](float opacity) {
        renderer.setPreset(uniformPreset(opacity));
        // White over black: the red channel is the accumulated opacity itself.
        return qRed(frame(renderer).pixel(side / 2, side / 2)) / 255.0;
    };
    const double denseOpacity = opacityAtCentre(dense);
    // Near 0 or 1 a rounding step of the 8-bit pixel would shift the path length below too far.
    ASSERT_GT(denseOpacity, 0.3);
    ASSERT_LT(denseOpacity, 0.95);
    // Solves the opacity formula for the length: 0.8 at 0.05 per mm gives ln 0.2 / ln 0.95 ≈ 31.4
    // mm. Over that length a faint 0.005 would give 1 − 0.995^31.4 ≈ 0.146, about 37 of 255.
    const double pathMm = std::log(1.0 - denseOpacity) / std::log(1.0 - dense);
    EXPECT_NEAR(opacityAtCentre(faint) * 255.0, (1.0 - std::pow(1.0 - faint, pathMm)) * 255.0, 2.0);
    release(renderer);
}

TEST_F(Renderer3DGL, AOneSliceVolumeDraws)
{
    ASSERT_TRUE(makeTarget(side, side));
    // A depth of one slice leaves no neighbour along z; compositing and the maximum projection
    // must both still show it.
    VLRenderer3D renderer(nullptr, makeVolume(32, 32, 1, [](auto, auto, auto) { return int16_t(1000); }));
    renderer.setWl(500);
    renderer.setWw(1000);
    EXPECT_GT(silhouette(frame(renderer)).area, side * side / 10);
    renderer.setBlend(VLBlendMode::maximum);
    EXPECT_GT(silhouette(frame(renderer)).area, side * side / 10);
    release(renderer);
}

TEST_F(Renderer3DGL, PresetBringsItsWindowAndComesBackWindowed)
{
    // No target is made and no frame drawn: these properties change at once in the setters. The
    // cube's window already equals the preset's 500 and 1000, yet each signal is still expected
    // once.
    auto renderer = cubeRenderer();
    QSignalSpy wl(renderer.get(), &VLRenderer3D::wlChanged);
    QSignalSpy ww(renderer.get(), &VLRenderer3D::wwChanged);
    VLTransferFunction preset = highOnly();
    preset.blend = VLBlendMode::maximum;
    preset.shading.enabled = true;
    renderer->setPreset(preset);
    EXPECT_EQ(wl.count(), 1);
    EXPECT_EQ(ww.count(), 1);
    EXPECT_EQ(renderer->wl(), 500);
    EXPECT_EQ(renderer->ww(), 1000);
    EXPECT_EQ(renderer->blend(), VLBlendMode::maximum);
    EXPECT_TRUE(renderer->shading());
    renderer->setShading(false);
    renderer->setWl(600);
    const VLTransferFunction saved = renderer->preset();
    EXPECT_EQ(saved.level, 600.0);
    // Raising the level from 500 to 600 at the same width moves the control points along by 100,
    // so 2999 becomes 3099. The saved preset thus carries the window as the user left it, and the
    // shading switched off above.
    EXPECT_EQ(saved.opacities.front().value, 3099.0);
    EXPECT_FALSE(saved.shading.enabled);
    // The colour tables are the default and bw presets; the window stays.
    renderer->setClutmode(1);
    EXPECT_EQ(renderer->preset().name, "bw");
    EXPECT_EQ(renderer->wl(), 600);
}
