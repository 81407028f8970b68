// The MPR renderer's panes read back pixel by pixel. Each pane is laid over a
// small synthetic volume so that every pixel centre lands on one voxel centre:
// the texture's linear filter then returns that voxel exactly, and the window
// below maps each sample to a grey byte exactly.

#include "GLTestSupport.h"
#include "RenderFixtures.h"
#include "VLRendererMPR.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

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
    GLint limit = 0;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    auto tooWide = makeVolume(uint64_t(limit) + 1, 1, 1, [](auto, auto, auto) { return int16_t(0); });
    auto shortBuffer = std::make_shared<VLData>(*patternVolume());
    shortBuffer->setDepth(D + 1);
    const struct {
        std::shared_ptr<const VLData> volume;
        bool colour;
        const char *reason;
    } cases[] = {{patternVolume(), true, "colour (RGB)"},
                 {tooWide, false, "at most"},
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
