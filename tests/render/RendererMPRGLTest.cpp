// The MPR renderer's panes read back pixel by pixel. Each pane is laid over a
// small synthetic volume so that every pixel centre lands on one voxel centre:
// the texture's linear filter then returns that voxel exactly, and the window
// below maps each sample to a grey byte exactly.

#include "GLTestSupport.h"
#include "RenderFixtures.h"
#include "VLRendererMPR.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int W = 16, H = 12, D = 8;

// Distinct on every axial plane, not monotonic along z, multiples of 8 so that
// the window below gives grey byte = value / 8.
int16_t voxel(int x, int y, int z)
{
    return int16_t(8 * ((x + 16 * y + 31 * z) % 256));
}

std::shared_ptr<VLData> patternVolume()
{
    return makeVolume(W, H, D, [](uint64_t x, uint64_t y, uint64_t z) { return voxel(int(x), int(y), int(z)); });
}

const VLRendererMPR::Window exactWindow{1020, 2040, 2}; // black at 0, white at 2040

int greyByte(double value, const VLRendererMPR::Window &window)
{
    const double low = window.level - window.width / 2.0;
    const double v = std::round(value);
    // A width of 0 or less is a step at the level.
    const double g = window.width > 0 ? std::clamp((v - low) / window.width, 0.0, 1.0) : double(v > window.level);
    return int(std::lround(255.0 * (window.photometric == 1 ? 1.0 - g : g)));
}

// Plane coordinate (0 … 1 across the pane, first row at the top) as an affine
// map of clip coordinates.
glm::mat4 paneMatrix(glm::vec3 right, glm::vec3 up, glm::vec3 centre)
{
    glm::mat4 m(0.0f);
    m[0] = glm::vec4(right, 0.0f);
    m[1] = glm::vec4(up, 0.0f);
    m[3] = glm::vec4(centre, 1.0f);
    return m;
}

// The axial plane z = k, x to the right and y down, one pixel per voxel on a
// W × H viewport; a slab of 2n + 1 planes around it.
VLPaneDraw axialPane(int k, int n = 0, VLSlabMode mode = VLSlabMode::maximum)
{
    VLPaneDraw pane;
    pane.textureFromPane = paneMatrix({0.5f, 0, 0}, {0, -0.5f, 0}, {0.5f, 0.5f, (k + 0.5f) / D});
    pane.slabStep = {0, 0, 1.0f / D};
    pane.slabSamples = 2 * n + 1;
    pane.slabMode = mode;
    return pane;
}

// The coronal plane y = k, x to the right and z up, on a W × D viewport.
VLPaneDraw coronalPane(int k)
{
    VLPaneDraw pane;
    pane.textureFromPane = paneMatrix({0.5f, 0, 0}, {0, 0, 0.5f}, {0.5f, (k + 0.5f) / H, 0.5f});
    pane.slabStep = {0, 1.0f / H, 0};
    return pane;
}

class RendererMPRGL : public GLTest {
protected:
    QImage draw(const VLPaneDraw &pane, const VLRendererMPR::Window &window = exactWindow)
    {
        target.bind();
        drawn = renderer.drawPane(pane, 0, 0, target.size().width(), target.size().height(), window);
        target.finish();
        return target.image();
    }

    void TearDown() override
    {
        if (target.context())
            release(renderer);
    }

    VLRendererMPR renderer;
    bool drawn = false;
};

// Counts pixels whose grey is not expected(x, y) (−1: anything but black).
template <typename Expected>
int wrongPixels(const QImage &image, Expected expected)
{
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int want = expected(x, y);
            const bool same = qRed(p) == want && qGreen(p) == want && qBlue(p) == want;
            if (!same && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << qRed(p) << " not " << want;
        }
    return wrong;
}

} // namespace

TEST_F(RendererMPRGL, AxialPaneShowsEveryVoxelOfItsPlane)
{
    ASSERT_TRUE(makeTarget(W, H));
    renderer.setVolume(patternVolume());
    const struct {
        int k;
        VLRendererMPR::Window window;
    } cases[] = {{0, exactWindow}, {5, exactWindow}, {7, exactWindow}, {3, {1020, 2040, 1}}, {3, {1000, 0, 2}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "z " << c.k << " photometric " << c.window.photometric);
        const QImage image = draw(axialPane(c.k), c.window);
        ASSERT_TRUE(drawn) << renderer.problem();
        EXPECT_EQ(wrongPixels(image, [&](int x, int y) { return greyByte(voxel(x, y, c.k), c.window); }), 0);
    }
}

TEST_F(RendererMPRGL, CoronalPaneHasTheLastSliceAtTheTop)
{
    ASSERT_TRUE(makeTarget(W, D));
    renderer.setVolume(patternVolume());
    const QImage image = draw(coronalPane(4));
    ASSERT_TRUE(drawn) << renderer.problem();
    EXPECT_EQ(wrongPixels(image, [](int x, int row) { return greyByte(voxel(x, 4, D - 1 - row), exactWindow); }), 0);
}

TEST_F(RendererMPRGL, SlabsCombineThePlanesInsideTheVolume)
{
    ASSERT_TRUE(makeTarget(W, H));
    renderer.setVolume(patternVolume());
    // Slabs reaching past the first or last slice gather only the planes inside.
    const struct {
        VLSlabMode mode;
        int k, n;
    } cases[] = {{VLSlabMode::maximum, 4, 2}, {VLSlabMode::minimum, 4, 2}, {VLSlabMode::mean, 4, 2},
                 {VLSlabMode::maximum, 1, 3}, {VLSlabMode::minimum, 6, 3}, {VLSlabMode::mean, 1, 3},
                 {VLSlabMode::mean, 7, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " z " << c.k << " ± " << c.n);
        const QImage image = draw(axialPane(c.k, c.n, c.mode));
        ASSERT_TRUE(drawn) << renderer.problem();
        auto expected = [&](int x, int y) {
            std::vector<int> planes;
            for (int z = std::max(c.k - c.n, 0); z <= std::min(c.k + c.n, D - 1); ++z)
                planes.push_back(voxel(x, y, z));
            double value = c.mode == VLSlabMode::maximum   ? *std::max_element(planes.begin(), planes.end())
                           : c.mode == VLSlabMode::minimum ? *std::min_element(planes.begin(), planes.end())
                                                           : 0.0;
            if (c.mode == VLSlabMode::mean) {
                for (int v : planes)
                    value += v;
                value /= double(planes.size());
            }
            return greyByte(value, exactWindow);
        };
        if (c.mode != VLSlabMode::mean) {
            EXPECT_EQ(wrongPixels(image, expected), 0);
            continue;
        }
        // The GPU adds normalised floats; a mean may round the other way.
        int off = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                off += std::abs(qRed(image.pixel(x, y)) - expected(x, y)) > 1;
        EXPECT_EQ(off, 0);
    }
}

TEST_F(RendererMPRGL, OutsideTheVolumeIsBlack)
{
    // A pane twice as wide as the volume: its left half lies left of x = 0.
    ASSERT_TRUE(makeTarget(2 * W, H));
    renderer.setVolume(patternVolume());
    for (int photometric : {2, 1}) {
        SCOPED_TRACE(photometric);
        const VLRendererMPR::Window window{1020, 2040, photometric};
        VLPaneDraw pane = axialPane(2);
        pane.textureFromPane[0].x = 1.0f;
        pane.textureFromPane[3].x = 0.0f;
        EXPECT_EQ(wrongPixels(draw(pane, window),
                              [&](int x, int y) { return x < W ? 0 : greyByte(voxel(x - W, y, 2), window); }),
                  0);
        // A plane beyond the last slice, thin or as the centre of a slab.
        for (int samples : {1, 5}) {
            VLPaneDraw beyond = axialPane(D + 1, samples / 2);
            EXPECT_EQ(wrongPixels(draw(beyond, window), [](int, int) { return 0; }), 0);
        }
    }
}

TEST_F(RendererMPRGL, VolumesItCannotDrawAreRefusedWithAReason)
{
    ASSERT_TRUE(makeTarget(W, H));
    auto shortBuffer = std::make_shared<VLData>(*patternVolume());
    shortBuffer->setDepth(D + 1);
    const struct {
        std::shared_ptr<const VLData> volume;
        bool colour;
        const char *reason;
    } cases[] = {{patternVolume(), true, "colour (RGB)"},
                 {shortBuffer, false, "buffer"},
                 {nullptr, false, "no volume"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        target.bind();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        renderer.setVolume(c.volume, c.colour);
        const QImage image = draw(axialPane(0));
        EXPECT_FALSE(drawn);
        EXPECT_NE(renderer.problem().find(c.reason), std::string::npos) << renderer.problem();
        EXPECT_EQ(image.pixel(W / 2, H / 2), qRgb(0, 0, 255)); // nothing drawn
    }
    // A grey volume afterwards draws again and clears the problem.
    renderer.setVolume(patternVolume());
    draw(axialPane(0));
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(renderer.problem().empty());
}

// Deeper than this GPU takes: drawn from a copy joined by 2 along z, which
// a volume that does not change along z leaves exact, and said so.
TEST_F(RendererMPRGL, VolumesPastTheTextureLimitAreDrawnReduced)
{
    ASSERT_TRUE(makeTarget(W, H));
    GLint limit = 0;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    ASSERT_GE(limit, 256);
    const uint64_t depth = uint64_t(limit) + 2;
    renderer.setVolume(makeVolume(W, H, depth, [](uint64_t x, uint64_t y, uint64_t) { return voxel(int(x), int(y), 0); }));
    VLPaneDraw pane;
    pane.textureFromPane = paneMatrix({0.5f, 0, 0}, {0, -0.5f, 0}, {0.5f, 0.5f, 0.3f});
    const QImage image = draw(pane);
    ASSERT_TRUE(drawn) << renderer.problem();
    EXPECT_EQ(wrongPixels(image, [&](int x, int y) { return greyByte(voxel(x, y, 0), exactWindow); }), 0);
    EXPECT_EQ(renderer.notice(), "3D and MPR at 1/2 along z: " + std::to_string(depth) +
                                     " slices exceed this GPU's " + std::to_string(limit));
    EXPECT_EQ(renderer.textureUploads(), 1);
}

TEST_F(RendererMPRGL, PanesShareOneUploadPerVolume)
{
    ASSERT_TRUE(makeTarget(W, H));
    renderer.setVolume(patternVolume());
    draw(axialPane(3));
    draw(coronalPane(2));
    draw(axialPane(1, 2, VLSlabMode::mean));
    EXPECT_EQ(renderer.textureUploads(), 1);
    renderer.setVolume(patternVolume());
    draw(axialPane(3));
    EXPECT_EQ(renderer.textureUploads(), 2);
}

namespace {

// Constant over blocks of 2 × 2 voxels in each plane, not monotonic along z.
int16_t blockVoxel(int x, int y, int z)
{
    return int16_t(8 * ((x / 2 + 8 * (y / 2) + 37 * z) % 256));
}

// The voxel whose block a pixel centre at u voxels (from the volume's edge)
// reads alone: its linear filter's two neighbours, clamped to the volume's
// edge, lie in one block. −1 where it mixes two blocks.
int steadyVoxel(double u, int size)
{
    const int first = std::clamp(int(std::floor(u - 0.5)), 0, size - 1);
    const int second = std::clamp(int(std::floor(u - 0.5)) + 1, 0, size - 1);
    return first / 2 == second / 2 ? first : -1;
}

} // namespace

TEST_F(RendererMPRGL, SlabsOfPanesFinerThanTheVoxelsKeepTheirValuesAndEdges)
{
    // Two panes side by side, four pixels a voxel: a slab over three planes
    // whose left eight columns lie left of the volume, then a thin plane
    // drawn after it into the same framebuffer.
    constexpr int scale = 4, paneW = scale * W, paneH = scale * H, margin = 2;
    ASSERT_TRUE(makeTarget(2 * paneW, paneH));
    renderer.setVolume(makeVolume(W, H, D, [](uint64_t x, uint64_t y, uint64_t z) {
        return blockVoxel(int(x), int(y), int(z));
    }));
    const struct {
        VLSlabMode mode;
        int photometric;
    } cases[] = {{VLSlabMode::maximum, 2}, {VLSlabMode::minimum, 2}, {VLSlabMode::mean, 2}, {VLSlabMode::maximum, 1}};
    constexpr int k = 4, thinK = 6;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " photometric " << c.photometric);
        const VLRendererMPR::Window window{1020, 2040, c.photometric};
        VLPaneDraw slab = axialPane(k, 1, c.mode);
        slab.textureFromPane[3].x -= float(margin) / W;
        target.bind();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        GLint framebuffer = 0, after = -1, viewport[4] = {};
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        ASSERT_TRUE(renderer.drawPane(slab, 0, 0, paneW, paneH, window)) << renderer.problem();
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
        gl->glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(after, framebuffer);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, paneW, paneH}));
        ASSERT_TRUE(renderer.drawPane(axialPane(thinK), paneW, 0, paneW, paneH, window));
        target.finish();
        const QImage image = target.image();

        auto slabValue = [&](int x, int y) {
            int highest = -32768, lowest = 32767, sum = 0;
            for (int z = k - 1; z <= k + 1; ++z) {
                const int v = blockVoxel(x, y, z);
                highest = std::max(highest, v);
                lowest = std::min(lowest, v);
                sum += v;
            }
            return c.mode == VLSlabMode::maximum ? highest : c.mode == VLSlabMode::minimum ? lowest : sum / 3.0;
        };
        int checked = 0, wrong = 0;
        for (int row = 0; row < paneH; ++row)
            for (int column = 0; column < 2 * paneW; ++column) {
                const bool slabPane = column < paneW;
                const double u = (column % paneW + 0.5) / scale - (slabPane ? margin : 0);
                const int x = steadyVoxel(u, W), y = steadyVoxel((row + 0.5) / scale, H);
                int want = -1;
                if (slabPane && u < 0.0)
                    want = 0; // outside the volume
                else if (x >= 0 && y >= 0)
                    want = greyByte(slabPane ? slabValue(x, y) : blockVoxel(x, y, thinK), window);
                if (want < 0)
                    continue;
                ++checked;
                const int tolerance = slabPane && c.mode == VLSlabMode::mean ? 1 : 0;
                if (std::abs(qRed(image.pixel(column, row)) - want) > tolerance && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << column << "," << row << " is " << qRed(image.pixel(column, row))
                                  << " not " << want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(checked, paneW * paneH / 2);
    }
}

TEST(RendererMPRSlabImage, HasAboutOneTexelPerVoxelAndNeverMoreThanThePixels)
{
    const std::shared_ptr<VLData> volume = patternVolume();
    const float turn = std::sqrt(0.5f);
    VLPaneDraw oblique = axialPane(3, 2); // turned 45° in the axial plane
    oblique.textureFromPane[0] = glm::vec4(0.5f * turn, 0.5f * turn * W / H, 0, 0);
    const struct {
        VLPaneDraw pane;
        int width, height;
        QSize texels;
    } cases[] = {{axialPane(3, 2), W, H, {W, H}},                 // one pixel a voxel: drawn directly
                 {axialPane(3, 2), 4 * W, 4 * H, {W, H}},         // zoomed in
                 {axialPane(3, 2), 4 * W + 1, 3 * H - 1, {W, H}}, // zoomed in, not evenly
                 {axialPane(3, 2), W / 2, H / 2, {W / 2, H / 2}}, // zoomed out: drawn directly
                 {oblique, 4 * W, 4 * H, {23, H}}};              // across the diagonal: both axes' voxels
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(VLRendererMPR::slabImageSize(c.pane, *volume, c.width, c.height), c.texels);
    }
}
