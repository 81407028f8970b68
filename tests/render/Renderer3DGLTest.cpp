#include "GLTestSupport.h"
#include "RenderFixtures.h"
#include "VLColourTable.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>

#include <cmath>

namespace {

constexpr int side = 96;

std::shared_ptr<VLData> constantCube(int16_t value = 1000)
{
    return makeVolume(32, 32, 32, [value](auto, auto, auto) { return value; });
}

bool lit(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 30;
}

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
    const float alpha = 1.0f - std::pow(1.0f - entry.a, 32.0f);
    EXPECT_NEAR(qRed(pixel), 255.0f * entry.r * alpha, 3.0f);
    EXPECT_NEAR(qGreen(pixel), 255.0f * entry.g * alpha, 3.0f);
    const float twice = 1.0f - (1.0f - alpha) * (1.0f - alpha);
    EXPECT_GT(std::fabs(255.0f * entry.r * twice - qRed(pixel)), 10.0f);
    release(*renderer);
}

TEST_F(Renderer3DGL, VolumeIsUploadedOncePerVolumeAndLazily)
{
    ASSERT_TRUE(makeTarget(side, side));
    VLRenderer3D renderer(nullptr, constantCube());
    const auto replacement = constantCube(1500);
    renderer.updateVolumeDataWithVLData(*replacement); // before the first frame
    EXPECT_EQ(renderer.textureUploads(), 0);
    for (int i = 0; i < 3; ++i)
        frame(renderer, {1, 1, 0, 1, 1});
    EXPECT_EQ(renderer.textureUploads(), 1);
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
    EXPECT_EQ(renderer->ww(), 1020);
    EXPECT_EQ(renderer->wl(), 504);
    release(*renderer);
}

TEST_F(Renderer3DGL, VolumeLargerThanTheGpuTakesIsNamed)
{
    ASSERT_TRUE(makeTarget(side, side));
    GLint limit = 0;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    VLRenderer3D renderer(nullptr, makeVolume(uint64_t(limit) + 1, 1, 3, [](auto, auto, auto) { return int16_t(0); }));
    QSignalSpy problems(&renderer, &VLMTKViewDelegate::drawingProblem);
    frame(renderer);
    frame(renderer);
    ASSERT_EQ(problems.count(), 1);
    EXPECT_TRUE(problems.at(0).at(0).toString().contains("cannot be shown in 3D"));
    EXPECT_EQ(renderer.textureUploads(), 0);
    release(renderer);
}
