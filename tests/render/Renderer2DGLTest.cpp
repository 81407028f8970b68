/*
 * Draws single slices through the 2D renderer and compares the pixels read back with grey values
 * worked out on the CPU. The GL cases share one order: make the target, build the renderer, set
 * window and slice, draw with frame(), and release the renderer before it goes out of scope. Other
 * cases watch the signals, to tell setters and drags, which notify, from a new volume, which
 * replaces slice and window without those notifications. The property case draws nothing and needs
 * no target.
 */
#include "GLTestSupport.h"
#include "NRRDfmt.h"
#include "RenderFixtures.h"
#include "VLVolumeBuilder.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>

#include <cmath>
#include <thread>

namespace {

// Takes the grey of 0 to 1 from the frame state's own function and rounds it to a byte, so the
// tests check that the drawn picture agrees with that function.
int expectedGrey(int sample, int level, int width, int photometric)
{
    return int(std::lround(255.0f * VLFrameState2D::grey(sample, level, width, photometric)));
}

// Slice 0 rises by 100 per column; slice 1 is 5000 everywhere.
std::shared_ptr<VLData> rampVolume()
{
    return makeVolume(32, 32, 2, [](uint64_t x, uint64_t, uint64_t z) { return int16_t(z == 0 ? 100 * x : 5000); });
}

class Renderer2DGL : public GLTest {};

} // namespace

TEST_F(Renderer2DGL, RampThroughTwoWindowsAndMonochrome1)
{
    // The target is as large as the slice, so pixel x shows column x without scaling.
    ASSERT_TRUE(makeTarget(32, 32));
    VLRenderer2D renderer(nullptr, rampVolume());
    struct Window {
        int level, width, photometric;
    };
    // The first window spans 0 … 3100, the whole ramp. The second spans 500 … 1500, so columns 0
    // and 3 clip to black, and 17 and beyond to white. The third repeats the first with
    // photometric 1, where low samples are bright.
    for (const Window w : {Window{1550, 3100, 2}, Window{1000, 1000, 2}, Window{1550, 3100, 1}}) {
        renderer.setWl(w.level);
        renderer.setWw(w.width);
        renderer.setPhotointerpret(w.photometric);
        const QImage image = frame(renderer);
        for (int x : {0, 3, 5, 10, 12, 17, 20, 31})
            for (int y : {0, 16, 31})
                EXPECT_NEAR(qRed(image.pixel(x, y)), expectedGrey(100 * x, w.level, w.width, w.photometric), 1)
                    << "x " << x << " y " << y << " level " << w.level << " width " << w.width;
    }
    release(renderer);
}

TEST_F(Renderer2DGL, FirstRowIsAtTheTop)
{
    ASSERT_TRUE(makeTarget(8, 8));
    // The window set below spans 0 … 3000, which makes the upper half of the rows black and the
    // lower half white, so a flipped picture would swap the two readings.
    VLRenderer2D renderer(nullptr, makeVolume(8, 8, 1, [](auto, uint64_t y, auto) { return int16_t(y < 4 ? 0 : 3000); }));
    renderer.setWl(1500);
    renderer.setWw(3000);
    const QImage image = frame(renderer);
    EXPECT_EQ(qRed(image.pixel(4, 1)), 0);
    EXPECT_EQ(qRed(image.pixel(4, 6)), 255);
    release(renderer);
}

TEST_F(Renderer2DGL, SliceIsCentredWithItsProportions)
{
    // The square slice fits the height: 8 rows become 32 pixels, a scale of 4. Its 32 columns are
    // centred in 64, leaving 16 black on either side, so it covers pixels 16 … 47.
    ASSERT_TRUE(makeTarget(64, 32));
    VLRenderer2D renderer(nullptr, makeVolume(8, 8, 1, [](auto, auto, auto) { return int16_t(3000); }));
    renderer.setWl(1500);
    renderer.setWw(3000);
    const QImage image = frame(renderer);
    EXPECT_EQ(qRed(image.pixel(15, 16)), 0);
    EXPECT_EQ(qRed(image.pixel(16, 16)), 255);
    EXPECT_EQ(qRed(image.pixel(47, 16)), 255);
    EXPECT_EQ(qRed(image.pixel(48, 16)), 0);
    EXPECT_EQ(qRed(image.pixel(32, 0)), 255);
    release(renderer);
}

TEST_F(Renderer2DGL, SelectedSliceIsTheOneDrawn)
{
    ASSERT_TRUE(makeTarget(8, 8));
    VLRenderer2D renderer(nullptr, makeVolume(4, 4, 3, [](auto, auto, uint64_t z) { return int16_t(1000 * z); }));
    renderer.setWl(1500);
    renderer.setWw(3000);
    renderer.setSelectedZ(2);
    // Slice 2 holds 2000, two thirds of the window 0 … 3000, hence 170 of 255; slice 1 gives one
    // third, 85.
    EXPECT_EQ(qRed(frame(renderer).pixel(3, 3)), 170);
    renderer.setSelectedZ(1);
    EXPECT_EQ(qRed(frame(renderer).pixel(3, 3)), 85);
    renderer.setSelectedZ(3); // outside the volume: nothing is drawn
    const QImage outside = frame(renderer);
    EXPECT_EQ(qRed(outside.pixel(3, 3)), 0);
    EXPECT_EQ(outside.pixel(0, 0), qRgb(0, 0, 0));
    release(renderer);
}

TEST_F(Renderer2DGL, DragDeltasChangeTheWindowEveryFrame)
{
    ASSERT_TRUE(makeTarget(32, 32));
    VLRenderer2D renderer(nullptr, rampVolume());
    renderer.setWl(1550);
    renderer.setWw(3100);
    QSignalSpy wwSpy(&renderer, &VLRenderer2D::wwChanged);
    QSignalSpy wlSpy(&renderer, &VLRenderer2D::wlChanged);
    // Two drag events, each taken by its frame.
    frame(renderer, {.deltaX = 3, .deltaY = -2, .dragX = 3, .dragY = -2});
    const QImage image = frame(renderer, {.deltaX = 3, .deltaY = -2, .dragX = 3, .dragY = -2});
    // Each frame adds deltaX to the width and subtracts deltaY from the level: 3100 + 3 + 3 = 3106
    // and 1550 + 2 + 2 = 1554.
    EXPECT_EQ(renderer.ww(), 3106);
    EXPECT_EQ(renderer.wl(), 1554);
    ASSERT_EQ(wwSpy.count(), 2);
    ASSERT_EQ(wlSpy.count(), 2);
    EXPECT_EQ(wwSpy.at(1).at(0).toLongLong(), 3106);
    EXPECT_EQ(wlSpy.at(1).at(0).toLongLong(), 1554);
    EXPECT_NEAR(qRed(image.pixel(17, 5)), expectedGrey(1700, 1554, 3106, 2), 1);
    release(renderer);
}

TEST_F(Renderer2DGL, RgbSeriesIsShownInColour)
{
    ASSERT_TRUE(makeTarget(4, 4));
    TempDir dir;
    DicomFixture rgb;
    rgb.rows = 2;
    rgb.columns = 2;
    rgb.bitsAllocated = rgb.bitsStored = 8;
    rgb.highBit = 7;
    rgb.samplesPerPixel = 3;
    rgb.photometric = "RGB";
    // Three bytes per pixel, interleaved as planar configuration 0 says: red and green in the
    // first row, blue and a dark mixed colour in the second. The slice is doubled on the target,
    // so the corner pixels are read.
    rgb.bytes = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    rgb.texts[DCM_PlanarConfiguration] = std::string(1, '0');
    VLRenderer2D renderer(nullptr, rampVolume());
    const auto series = makeSeries(dir, {rgb});
    renderer.show(VLVolumeBuilder::joined(*series), VLWindowValues::forSeries(*series->objectForKey("1")));
    const QImage image = frame(renderer);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(3, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(0, 3), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(3, 3), qRgb(10, 20, 30));
    release(renderer);
}

TEST_F(Renderer2DGL, NrrdFromAnotherThreadIsDrawnAsOneStep)
{
    ASSERT_TRUE(makeTarget(8, 8));
    VLRenderer2D renderer(nullptr, rampVolume());
    // Slice and level are moved away from what the new volume brings, so that the checks below can
    // see both replaced.
    renderer.setSelectedZ(1);
    renderer.setWl(1);
    frame(renderer);
    // The sample lies 173 above the level 738, an eighth of the width 1384, so its grey is 0.5 +
    // 0.125 = 0.625, or 159.
    const auto source = makeVolume(4, 4, 3, [](auto, auto, auto) { return int16_t(738 + 173); });
    NRRDfmt record;
    record.width = 4;
    record.height = 4;
    record.depth = 3;
    record.data = source->data();
    QSignalSpy needed(&renderer, &VLRenderer2D::displayNeeded);
    QSignalSpy wlSpy(&renderer, &VLRenderer2D::wlChanged);
    std::thread worker([&] { renderer.show(VLVolumeBuilder::fromNrrd(record), VLWindowValues::forSample()); });
    // The worker must be finished before this thread reads the spies or draws with the renderer.
    worker.join();
    EXPECT_EQ(needed.count(), 1);
    EXPECT_EQ(wlSpy.count(), 0); // written directly
    EXPECT_EQ(renderer.selectedZ(), 0);
    EXPECT_EQ(renderer.wl(), 738);
    EXPECT_EQ(qRed(frame(renderer).pixel(4, 4)), expectedGrey(738 + 173, 738, 1384, 2));
    release(renderer);
}

TEST(Renderer2DProperties, SettersAlwaysNotifyUpdatesNever)
{
    VLRenderer2D renderer(nullptr, rampVolume());
    QSignalSpy wl(&renderer, &VLRenderer2D::wlChanged);
    QSignalSpy ww(&renderer, &VLRenderer2D::wwChanged);
    QSignalSpy z(&renderer, &VLRenderer2D::selectedZChanged);
    // Each setter gets the value already held, so the counts of 1 show that a notification does
    // not depend on a change.
    renderer.setWl(renderer.wl());
    renderer.setWw(renderer.ww());
    renderer.setSelectedZ(renderer.selectedZ());
    EXPECT_EQ(wl.count(), 1);
    EXPECT_EQ(ww.count(), 1);
    EXPECT_EQ(z.count(), 1);
    NRRDfmt record;
    record.width = record.height = record.depth = 1;
    record.data = makeVolume(1, 1, 1, [](auto, auto, auto) { return int16_t(0); })->data();
    renderer.show(VLVolumeBuilder::fromNrrd(record), VLWindowValues::forSample());
    EXPECT_EQ(wl.count(), 1);
    EXPECT_EQ(ww.count(), 1);
    EXPECT_EQ(z.count(), 1);
    // The property already reads the new level although no signal announced it; code that relies
    // on wlChanged alone would miss this.
    EXPECT_EQ(renderer.property("wl").toLongLong(), 738);
}

TEST_F(Renderer2DGL, SliceWiderThanTheGpuTakesIsNamedOnce)
{
    ASSERT_TRUE(makeTarget(16, 16));
    GLint limit = 0;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    // One column too many for a texture, in a single row so that the volume stays small.
    VLRenderer2D renderer(nullptr, makeVolume(uint64_t(limit) + 1, 1, 1, [](auto, auto, auto) { return int16_t(0); }));
    QSignalSpy problems(&renderer, &VLMTKViewDelegate::drawingProblem);
    // The same slice fails in three frames, but the problem is reported once.
    for (int i = 0; i < 3; ++i)
        frame(renderer);
    ASSERT_EQ(problems.count(), 1);
    EXPECT_TRUE(problems.at(0).at(0).toString().contains(QString::number(limit + 1) + " x 1 pixels cannot be shown"));
    release(renderer);
}
