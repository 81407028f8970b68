/*
 * Tests the state behind a view of single slices: the volume on view, its window, the chosen
 * slice, and the zoom and pan that place it in the drawable. Most tests build a state with
 * stateOn, change it as a frame or an open would, and compare the result with numbers worked out
 * by hand. New volumes arrive through show(), which the two show helpers call. Buffers are often
 * compared by address, because whether samples are shared or copied is part of what is tested. Two
 * tests go further, one joining a series in a child process short of memory, the other reading a
 * volume while another thread replaces it.
 */
#include "LogCapture.h"
#include "NRRDfmt.h"
#include "RenderFixtures.h"
#include "VLFrameState2D.h"
#include "VLVolumeBuilder.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The 800 × 600 drawable is the base of the pixel numbers in the mapping tests below, so changing
// it changes their expected values. The state shares the volume's sample buffer, which lets tests
// compare addresses.
VLFrameState2D stateOn(std::shared_ptr<VLData> volume)
{
    VLFrameState2D state(std::move(volume));
    state.drawableSizeWillChange(800, 600);
    return state;
}

// Plays one drawn frame. Width and level are worked out first, because updateShaderValues then
// copies them into wlww, the pair that is checked as the shader's input; in the other order wlww
// would lag a frame behind.
void frame(VLFrameState2D &state, const VLMouseDeltas &deltas)
{
    state.ww = VLFrameState2D::widthAfter(state.ww, deltas);
    state.wl = VLFrameState2D::levelAfter(state.wl, deltas);
    state.updateShaderValues();
}

// Makes a slice of 4 rows and 3 columns in which every pixel has the same value, so that reading
// one sample tells which file it came from. Level and width are passed as text, as DICOM stores
// them, which lets a test give fractions or negative numbers.
DicomFixture sliceWith(uint16_t value, const char *wl, const char *ww, const char *photometric = "MONOCHROME2")
{
    DicomFixture fixture = greySlice(4, 3, [value](int, int) { return value; });
    fixture.texts[DCM_WindowCenter] = wl;
    fixture.texts[DCM_WindowWidth] = ww;
    fixture.texts[DCM_PixelSpacing] = "0.5\\0.75";
    fixture.texts[DCM_SpacingBetweenSlices] = "2.5";
    fixture.photometric = photometric;
    return fixture;
}

// A series comes on view as the window's open brings it: joined, at the
// window of its slice "1". False, with nothing shown, when it cannot be joined.
bool showSeries(VLFrameState2D &state, const VLSliceDictionary &series)
{
    // Without a slice "1" nothing is joined, so an empty dictionary ends in false before show() is
    // reached.
    const std::shared_ptr<VLDicomFile> first = series.objectForKey("1");
    std::shared_ptr<const VLData> joined = first ? VLVolumeBuilder::joined(series) : nullptr;
    if (!joined)
        return false;
    // The window comes from the first slice alone; the level, width and photometric interpretation
    // of later slices have no say.
    state.show(std::move(joined), VLWindowValues::forSeries(*first));
    return true;
}

// An imported NRRD volume comes on view at the sample window, in grey.
void showNrrd(VLFrameState2D &state, const NRRDfmt &record)
{
    state.show(VLVolumeBuilder::fromNrrd(record), VLWindowValues::forSample());
}

} // namespace

TEST(FrameState2D, StartsOnTheSampleVolume)
{
    VLFrameState2D state;
    EXPECT_EQ(state.width, 512u);
    EXPECT_EQ(state.height, 512u);
    EXPECT_EQ(state.depth, 463u);
    EXPECT_EQ(state.spacing.x, 0.625f);
    EXPECT_EQ(state.spacing.z, 1.0f);
    EXPECT_EQ(state.wl, 738);
    EXPECT_EQ(state.ww, 1384);
    EXPECT_EQ(state.selectedZ, 0);
    EXPECT_EQ(state.photointerpret, 2);
    // The state's own buffer pointer and the one in its volume must be the same, or drawing and
    // reading would see different samples.
    EXPECT_EQ(state.data, state.vldata->data());
}

// The scale is each side's length in millimetres over the longest: 512 × 0.625 is 320 mm across,
// 463 × 1.0 is 463 mm deep, so x and y get 320/463, about 0.69, and z gets 1. The volume has no
// samples here, since only sizes and spacings count.
TEST(FrameState2D, SampleProportionsGiveTheScale)
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(512);
    volume->setHeight(512);
    volume->setDepth(463);
    volume->setCellspaceX(0.625f);
    volume->setCellspaceY(0.625f);
    volume->setCellspaceZ(1.0f);
    VLFrameState2D state = stateOn(volume);
    state.updateShaderValues();
    EXPECT_NEAR(state.scale.x, 320.0 / 463.0, 1e-6);
    EXPECT_NEAR(state.scale.y, 320.0 / 463.0, 1e-6);
    EXPECT_EQ(state.scale.z, 1.0f);
    EXPECT_EQ(state.scale.w, 0.0f);
}

// Each frame adds its own drag: width goes up by 3 twice, and level goes up by 2 twice because an
// upward drag has a negative y. In wlww the level comes first and the width second.
TEST(FrameState2D, DragHeldForTwoFrames)
{
    VLFrameState2D state = stateOn(makeVolume(2, 2, 1, [](auto, auto, auto) { return int16_t(0); }));
    frame(state, {.deltaX = 3, .deltaY = -2, .dragX = 3, .dragY = -2});
    frame(state, {.deltaX = 3, .deltaY = -2, .dragX = 3, .dragY = -2});
    EXPECT_EQ(state.ww, 1384 + 6);
    EXPECT_EQ(state.wl, 738 + 4);
    EXPECT_EQ(state.wlww[0], 742);
    EXPECT_EQ(state.wlww[1], 1390);
}

TEST(FrameState2D, LastDragEventAloneMovesNothing)
{
    // After the hand stops, the view still holds its last movement; only the
    // movement since the last frame may change level and width.
    VLFrameState2D state = stateOn(makeVolume(2, 2, 1, [](auto, auto, auto) { return int16_t(0); }));
    // The drag fields are left out and so are zero, while the delta fields keep the last event's
    // values. Reading the deltas instead would move the width by 9 over these three frames.
    for (int i = 0; i < 3; ++i)
        frame(state, {.deltaX = 3, .deltaY = -2});
    EXPECT_EQ(state.ww, 1384);
    EXPECT_EQ(state.wl, 738);
}

TEST(FrameState2D, WheelAndRightDragAreNotRead)
{
    VLFrameState2D state = stateOn(makeVolume(2, 2, 1, [](auto, auto, auto) { return int16_t(0); }));
    // Each field that is set has a value of its own, so a wrong field read for level or width
    // would show up in the result.
    frame(state, {.zoom = 5, .rdeltaX = 7, .rdeltaY = 9, .rdragX = 7, .rdragY = 9});
    EXPECT_EQ(state.ww, 1384);
    EXPECT_EQ(state.wl, 738);
}

TEST(FrameState2D, LevelAndWidthAreCutToLow32Bits)
{
    VLFrameState2D state = stateOn(makeVolume(2, 2, 1, [](auto, auto, auto) { return int16_t(0); }));
    // The shader takes 32-bit integers. The low 32 bits of 2^32 − 3 are those of −3, and 2^33 + 12
    // leaves 12; the values are cut, not clamped to the largest integer.
    state.wl = (int64_t(1) << 32) - 3;
    state.ww = (int64_t(1) << 33) + 12;
    state.updateShaderValues();
    EXPECT_EQ(state.wlww[0], -3);
    EXPECT_EQ(state.wlww[1], 12);
}

TEST(FrameState2D, SliceFiveOf256By128StartsAtItsOffset)
{
    VLFrameState2D state = stateOn(makeVolume(256, 128, 8, [](auto, auto, auto) { return int16_t(0); }));
    state.selectedZ = 5;
    const std::optional<VLSliceBytes> slice = state.selectedSlice();
    ASSERT_TRUE(slice);
    // Samples take two bytes, so a row is 256 × 2 = 512 bytes, a slice is 512 × 128 = 65536, and
    // slice 5 starts at 5 × 65536 = 327680.
    EXPECT_EQ(slice->bytes - state.data->data(), 327680);
    EXPECT_EQ(slice->bytesPerRow, 512u);
    EXPECT_EQ(slice->width, 256u);
    EXPECT_EQ(slice->height, 128u);
    EXPECT_FALSE(slice->colour);
}

TEST(FrameState2D, NothingToDrawOutsideTheVolume)
{
    VLFrameState2D state = stateOn(makeVolume(4, 4, 3, [](auto, auto, auto) { return int16_t(0); }));
    state.updateShaderValues();
    state.selectedZ = 3;
    EXPECT_FALSE(state.selectedSlice());
    EXPECT_FALSE(state.canDraw());
    state.selectedZ = -1;
    EXPECT_FALSE(state.selectedSlice());
    state.selectedZ = 2;
    EXPECT_TRUE(state.canDraw());
    // A depth of 4 lets slice 3 past the range check, but the buffer has 4 × 4 × 3 × 2 = 96 bytes
    // and that slice would start at byte 96. The buffer's real size must be checked as well as the
    // depth.
    state.depth = 4; // the buffer holds three slices only
    state.selectedZ = 3;
    EXPECT_FALSE(state.selectedSlice());
    state.selectedZ = 0;
    // A drawable without height has no pixels, so canDraw refuses although slice 0 itself is
    // there.
    state.drawableSizeWillChange(640, 0);
    EXPECT_FALSE(state.canDraw());
}

TEST(FrameState2D, DrawableSizeIsTruncated)
{
    VLFrameState2D state = stateOn(makeVolume(1, 1, 1, [](auto, auto, auto) { return int16_t(0); }));
    state.drawableSizeWillChange(799.9, 600.2);
    EXPECT_EQ(state.viewportSize[0], 799u);
    EXPECT_EQ(state.viewportSize[1], 600u);
    // Converting a double outside the target's range to an unsigned integer is undefined in C++,
    // so the size has to be clamped first: below zero to 0, above the range to 2^32 − 1.
    state.drawableSizeWillChange(-3, 1e20);
    EXPECT_EQ(state.viewportSize[0], 0u);
    EXPECT_EQ(state.viewportSize[1], 4294967295u);
}

TEST(FrameState2D, QuadIsCentredAndFittedWithItsProportions)
{
    VLFrameState2D state = stateOn(makeVolume(4, 2, 1, [](auto, auto, auto) { return int16_t(0); }));
    state.updateShaderValues(); // 4 × 2 of unit spacing: twice as wide as high
    // The quad's corners lie at ±512; the last two numbers run from 0, 0 at its top left to 1, 1
    // at its bottom right. The picture's 4 × 2 mm are limited by the drawable's width, at 800 / 4
    // = 200 pixels per millimetre.
    const glm::vec2 corner = state.clipPosition({512, 512, 1, 0});
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);          // full width of 800
    EXPECT_NEAR(corner.y, 400.0f / 600.0f, 1e-6f); // 400 of 600 rows
    // The opposite corner has to be the exact mirror image, which is what shows that the quad is
    // centred.
    const glm::vec2 opposite = state.clipPosition({-512, -512, 0, 1});
    EXPECT_NEAR(opposite.x, -corner.x, 1e-6f);
    EXPECT_NEAR(opposite.y, -corner.y, 1e-6f);
}

// The arguments are sample, level, width and photometric code. Level 1000 and width 1000 span 500
// to 1500, so 750 lies a quarter of the way up; code 1 inverts that to 0.75. A width of zero must
// not divide: it becomes a step, black up to the level and white above it.
TEST(FrameState2D, GreyFollowsLevelAndWidth)
{
    EXPECT_EQ(VLFrameState2D::grey(500, 1000, 1000, 2), 0.0f);
    EXPECT_EQ(VLFrameState2D::grey(1500, 1000, 1000, 2), 1.0f);
    EXPECT_FLOAT_EQ(VLFrameState2D::grey(1000, 1000, 1000, 2), 0.5f);
    EXPECT_FLOAT_EQ(VLFrameState2D::grey(750, 1000, 1000, 2), 0.25f);
    EXPECT_FLOAT_EQ(VLFrameState2D::grey(750, 1000, 1000, 1), 0.75f);
    EXPECT_EQ(VLFrameState2D::grey(1001, 1000, 0, 2), 1.0f);
    EXPECT_EQ(VLFrameState2D::grey(1000, 1000, 0, 2), 0.0f);
}

TEST(FrameState2D, SingleSliceSeries)
{
    TempDir dir;
    // The window text is cut towards zero: 39.9 becomes 39, and −0.5 becomes 0, where rounding
    // down would have given −1.
    const auto series = makeSeries(dir, {sliceWith(9, "39.9", "-0.5", "MONOCHROME1")});
    VLFrameState2D state = stateOn(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }));
    state.selectedZ = 1;
    ASSERT_TRUE(showSeries(state, *series));
    EXPECT_EQ(state.depth, 1u);
    EXPECT_EQ(state.width, 3u);
    EXPECT_EQ(state.height, 4u);
    // One slice has no neighbour to be spaced from, so the depth spacing is 1 although the
    // fixture's file says 2.5.
    EXPECT_EQ(state.spacing.z, 1.0f);
    // Slice 1 was selected in the volume before; this one has only slice 0, so the selection must
    // go back or nothing could be drawn.
    EXPECT_EQ(state.selectedZ, 0);
    EXPECT_EQ(state.wl, 39);
    EXPECT_EQ(state.ww, 0);
    EXPECT_EQ(state.photointerpret, 1);
    EXPECT_EQ(state.data, series->objectForKey("1")->data()); // the slice's own buffer
    EXPECT_EQ(state.vldata->data(), state.data);
    EXPECT_EQ(state.vldata->depth(), 1u);
}

TEST(FrameState2D, ThreeSliceSeriesIsJoinedInOrder)
{
    TempDir dir;
    // The three slices differ in value, window and photometric interpretation, so the checks below
    // can tell which slice each result was taken from.
    const auto series =
        makeSeries(dir, {sliceWith(1, "40", "400"), sliceWith(2, "50", "500", "MONOCHROME1"), sliceWith(3, "60", "600")});
    VLFrameState2D state = stateOn(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }));
    ASSERT_TRUE(showSeries(state, *series));
    EXPECT_EQ(state.depth, 3u);
    EXPECT_EQ(state.width, 3u);
    EXPECT_EQ(state.height, 4u);
    EXPECT_FLOAT_EQ(state.spacing.z, 2.5f);
    EXPECT_EQ(state.wl, 40);
    EXPECT_EQ(state.ww, 400);
    EXPECT_EQ(state.photointerpret, 2);
    ASSERT_EQ(state.data->size(), 3u * 12 * 2);
    // A joined slice is 4 × 3 samples of two bytes, 24 bytes, so the first samples lie at bytes 0,
    // 24 and 48 and must read 1, 2 and 3.
    for (int slice = 0; slice < 3; ++slice) {
        int16_t first = 0;
        std::memcpy(&first, state.data->data() + slice * 24, 2);
        EXPECT_EQ(first, slice + 1);
    }
    EXPECT_EQ(state.vldata->data(), state.data);
    EXPECT_EQ(state.vldata->depth(), 3u);
}

TEST(FrameState2D, PhotometricCodes)
{
    TempDir dir;
    // One state takes both series in turn, so the second check also shows that the code from the
    // first does not linger.
    VLFrameState2D state = stateOn(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }));
    ASSERT_TRUE(showSeries(state, *makeSeries(dir, {sliceWith(1, "1", "1", "MONOCHROME2")})));
    EXPECT_EQ(state.photointerpret, 2);
    ASSERT_TRUE(showSeries(state, *makeSeries(dir, {sliceWith(1, "1", "1", "MONOCHROME1")})));
    EXPECT_EQ(state.photointerpret, 1);
    EXPECT_FALSE(state.colourSamples);
}

TEST(FrameState2D, RgbSeriesHoldsColourSamples)
{
    TempDir dir;
    DicomFixture rgb;
    rgb.rows = 2;
    rgb.columns = 2;
    rgb.bitsAllocated = rgb.bitsStored = 8;
    rgb.highBit = 7;
    rgb.samplesPerPixel = 3;
    rgb.photometric = "RGB";
    // Four pixels of three bytes, interleaved as planar configuration 0 says: red, green, blue and
    // a dark mixed colour.
    rgb.bytes = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    rgb.texts[DCM_PlanarConfiguration] = "0";
    VLFrameState2D state = stateOn(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }));
    ASSERT_TRUE(showSeries(state, *makeSeries(dir, {rgb})));
    EXPECT_EQ(state.photointerpret, 0);
    EXPECT_TRUE(state.colourSamples);
    const auto slice = state.selectedSlice();
    ASSERT_TRUE(slice);
    EXPECT_TRUE(slice->colour);
    // The file has 3 bytes per pixel, but a row of 2 pixels comes out as 8 bytes: colour samples
    // are held at 4 bytes per pixel.
    EXPECT_EQ(slice->bytesPerRow, 8u);
}

TEST(FrameState2D, BrokenSeriesKeepsTheVolume)
{
    TempDir dir;
    const auto volume = makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); });
    VLFrameState2D state = stateOn(volume);
    VLSliceDictionary empty;
    EXPECT_FALSE(showSeries(state, empty));
    EXPECT_EQ(state.depth, 2u);
    // The buffer is still the one the state began with, so a failed open leaves the picture on
    // view as it was.
    EXPECT_EQ(state.data, volume->data());
}

TEST(FrameState2D, NrrdVolumeComesInGreyAtTheSampleWindowFromItsFirstSlice)
{
    VLFrameState2D state = stateOn(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }));
    // Slice, window and photometric code are all set away from their defaults first, so that a
    // value show() fails to reset is noticed.
    state.selectedZ = 1;
    state.wl = 5;
    state.ww = 6;
    state.photointerpret = 1;
    const auto source = makeVolume(5, 4, 3, [](auto, auto, auto) { return int16_t(2); });
    NRRDfmt record;
    record.width = 5;
    record.height = 4;
    record.depth = 3;
    record.cellspaceX = 0.5;
    record.cellspaceY = 0.6;
    record.cellspaceZ = 0.7;
    record.data = source->data();
    showNrrd(state, record);
    EXPECT_EQ(state.width, 5u);
    EXPECT_EQ(state.depth, 3u);
    // 0.7 has no exact float form, so this comparison fails if the spacing passes through a float
    // on its way from the record.
    EXPECT_DOUBLE_EQ(state.spacing.z, 0.7);
    EXPECT_EQ(state.selectedZ, 0);
    EXPECT_EQ(state.wl, 738);
    EXPECT_EQ(state.ww, 1384);
    // Its samples are grey whatever the volume before it was.
    EXPECT_EQ(state.photointerpret, 2);
    EXPECT_FALSE(state.colourSamples);
    // The record's buffer is taken over by reference: the state, its volume and the source all
    // hold the same samples, and no copy is made.
    EXPECT_EQ(state.data, source->data());
    EXPECT_EQ(state.vldata->data(), source->data());
    EXPECT_EQ(state.vldata->width(), 5u);
}

TEST(FrameState2D, UpdatesNeverWriteTheVolumeOthersHold)
{
    // A reader on another thread keeps the volume it took; an update brings a
    // new one instead of writing into it.
    static_assert(std::is_same_v<decltype(VLFrameState2D::vldata), std::shared_ptr<const VLData>>);
    VLFrameState2D state = stateOn(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }));
    // This second reference keeps the first volume alive after the state lets go of it, so its
    // size can still be read once a new one is shown.
    const std::shared_ptr<const VLData> held = state.vldata;
    const auto source = makeVolume(5, 4, 3, [](auto, auto, auto) { return int16_t(2); });
    NRRDfmt record;
    record.width = 5;
    record.height = 4;
    record.depth = 3;
    record.data = source->data();
    showNrrd(state, record);
    EXPECT_NE(state.vldata, held);
    EXPECT_EQ(held->depth(), 2u);
    EXPECT_EQ(held->width(), 2u);

    TempDir dir;
    // The same check for a volume that came from an import and is then replaced by a series: its
    // depth and its buffer must stay as they were.
    const std::shared_ptr<const VLData> imported = state.vldata;
    const auto series = makeSeries(dir, {sliceWith(7, "40", "400"), sliceWith(7, "40", "400")});
    ASSERT_TRUE(showSeries(state, *series));
    EXPECT_NE(state.vldata, imported);
    EXPECT_EQ(imported->depth(), 3u);
    EXPECT_EQ(imported->data(), source->data());
}

// The limit itself is allowed, and either side alone can break it: 16 × 8 passes at 16, while 17 ×
// 8 and 8 × 17 are refused. An empty string means there is no problem; otherwise the text gives
// both sides, such as "17 x 8".
TEST(FrameState2D, SliceOverTheTextureLimitIsNamed)
{
    const struct {
        uint64_t width, height;
        int64_t limit;
        bool refused;
    } cases[] = {{16, 8, 16, false}, {17, 8, 16, true}, {8, 17, 16, true}, {16384, 1, 16384, false}};
    for (const auto &c : cases) {
        const VLFrameState2D state =
            stateOn(makeVolume(c.width, c.height, 1, [](auto, auto, auto) { return int16_t(0); }));
        const std::string problem = state.textureProblem(c.limit);
        EXPECT_EQ(!problem.empty(), c.refused) << c.width << "x" << c.height;
        if (c.refused) {
            EXPECT_NE(problem.find(std::to_string(c.width) + " x " + std::to_string(c.height)), std::string::npos);
        }
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The process's address space now, in bytes.
uint64_t addressSpaceInUse()
{
    // The first number in statm is the whole virtual size in pages, the same quantity that
    // RLIMIT_AS limits.
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

} // namespace
#endif

TEST(FrameState2D, SeriesThatDoesNotFitInMemoryKeepsTheVolume)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#else
    // Four slices of 4 MB are read; joining them needs 16 MB more, and a child
    // process is given only 4 MB more than it holds once they are read.
    TempDir dir;
    // 1024 × 2048 samples of two bytes make exactly 4 MB a slice.
    const DicomFixture slice = greySlice(1024, 2048, [](int x, int) { return uint16_t(x); });
    const auto series = makeSeries(dir, {slice, slice, slice, slice});
    ASSERT_EQ(series->count(), 4u);
    // The limit is set in a child because it also lowers the hard limit, which an ordinary process
    // cannot raise again; the tests that follow in the parent keep their memory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VLFrameState2D state = stateOn(makeVolume(2, 2, 3, [](auto, auto, auto) { return int16_t(0); }));
        const std::shared_ptr<const VLData> before = state.vldata;
        LogCapture log;
        // Measured after the series, the state and the log are in place, so the 4 MB of headroom
        // are left for the join and cannot hold its 16 MB.
        const rlim_t bytes = addressSpaceInUse() + (4u << 20);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        const bool joined = showSeries(state, *series);
        const bool kept = state.vldata == before && state.depth == 3;
        const bool told = log.countContaining("Not enough memory to load the series of 4 slices") == 1;
        // The child reports only through its exit code, as its test results would not reach the
        // parent. _exit runs no destructors, so the child's copy of the TempDir leaves the folder
        // to the parent.
        _exit(!joined && kept && told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so this is checked before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended on signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(FrameState2D, ReadersOnAnotherThreadNeverSeeAVolumeWritten)
{
    // As the renderer does: the state is guarded by a mutex, a reader takes its
    // own reference under it and reads the volume after letting go. Under
    // ThreadSanitizer a volume written in place would be reported here.
    std::mutex mutex;
    VLFrameState2D state = stateOn(makeVolume(2, 2, 2, [](auto, auto, auto) { return int16_t(0); }));
    const auto source = makeVolume(4, 3, 5, [](auto, auto, auto) { return int16_t(1); });
    NRRDfmt record;
    record.width = 4;
    record.height = 3;
    record.depth = 5;
    record.data = source->data();
    std::atomic<bool> started{false}, done{false};
    std::thread reader([&] {
        uint64_t seen = 0;
        // The body runs before the condition is tested, so at least one volume is read however
        // soon done is set.
        do {
            std::shared_ptr<const VLData> volume;
            {
                std::lock_guard lock(mutex);
                volume = state.vldata;
            }
            started.store(true);
            seen += volume->width() * volume->height() * volume->depth() + volume->data()->size();
        } while (!done.load());
        EXPECT_GT(seen, 0u);
    });
    // Waits until the reader has taken its first volume; otherwise all 200 replacements could be
    // over before the thread starts.
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        std::lock_guard lock(mutex);
        showNrrd(state, record);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(state.vldata->depth(), 5u);
}

namespace {

// A 4 × 2 slice of unit spacing in an 800 × 600 drawable: at zoom 1 it fills
// 800 × 400 from row 100, 200 pixels per millimetre.
VLFrameState2D wideState()
{
    VLFrameState2D state = stateOn(makeVolume(4, 2, 3, [](auto, auto, auto) { return int16_t(0); }));
    state.updateShaderValues();
    return state;
}

// A clip-space position as a drawable pixel (origin top-left, y down).
glm::dvec2 pixelOfClip(const VLFrameState2D &state, glm::vec2 clip)
{
    // Clip space runs from −1 to 1 with y up, so y is flipped: (−1, 1) becomes pixel (0, 0) and
    // (1, −1) becomes (800, 600).
    return {(clip.x + 1.0) * 0.5 * state.viewportSize[0], (1.0 - clip.y) * 0.5 * state.viewportSize[1]};
}

void expectNear(glm::dvec2 actual, glm::dvec2 expected, const std::string &label)
{
    // clipPosition returns floats, so positions are compared to a thousandth of a pixel, while the
    // mappings in double are held to 1e-9 elsewhere.
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << label;
}

} // namespace

TEST(FrameState2D, PixelsAndVoxelIndicesAtZoomOne)
{
    const VLFrameState2D state = wideState();
    EXPECT_EQ(state.zoom, 1.0);
    EXPECT_EQ(state.pan, glm::dvec2(0.0));
    EXPECT_DOUBLE_EQ(state.pixelsPerMillimetre(), 200.0);
    // Whole indices are voxel centres, half a voxel or 100 pixels in from the slice's edge at (0,
    // 100). Backwards, pixel (700, 500) gives 700 / 200 − 0.5 = 3 and (500 − 100) / 200 − 0.5 =
    // 1.5.
    expectNear(state.pixelFromIndex({0, 0, 0}), {100, 200}, "voxel (0,0)'s centre");
    expectNear(state.pixelFromIndex({-0.5, -0.5, 0}), {0, 100}, "the slice's top-left corner");
    const glm::dvec3 index = state.indexFromPixel({700, 500});
    EXPECT_NEAR(index.x, 3.0, 1e-9);
    EXPECT_NEAR(index.y, 1.5, 1e-9);
    EXPECT_EQ(index.z, 0.0);
}

TEST(FrameState2D, ZoomAboutAPixelKeepsTheVoxelUnderIt)
{
    const struct {
        glm::dvec2 pixel;
        double factor;
    } steps[] = {{{100, 200}, 2.0}, {{650, 420}, 1.25}, {{0, 0}, 3.0}, {{400, 300}, 0.5}, {{799, 599}, 0.8}};
    VLFrameState2D state = wideState();
    double zoom = 1.0;
    // The steps build on each other, so all but the first start from a picture already zoomed and
    // shifted. The zoom goes 2, 2.5, 7.5, 3.75, 3, and none of these may be clamped.
    for (const auto &step : steps) {
        const glm::dvec3 before = state.indexFromPixel(step.pixel);
        state.zoomAbout(step.pixel, step.factor);
        zoom *= step.factor;
        EXPECT_DOUBLE_EQ(state.zoom, zoom);
        const glm::dvec3 after = state.indexFromPixel(step.pixel);
        EXPECT_NEAR(after.x, before.x, 1e-9);
        EXPECT_NEAR(after.y, before.y, 1e-9);
    }
}

TEST(FrameState2D, ZoomStaysWithinItsLimitsAndIgnoresNonsense)
{
    VLFrameState2D state = wideState();
    // A factor that is zero, negative or not finite is ignored altogether, with the pan left alone
    // too. A finite factor that is merely too large or too small is clamped to the limit instead.
    for (double factor : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()})
        state.zoomAbout({10, 10}, factor);
    EXPECT_EQ(state.zoom, 1.0);
    EXPECT_EQ(state.pan, glm::dvec2(0.0));
    state.zoomAbout({400, 300}, 1e9);
    EXPECT_EQ(state.zoom, VLFrameState2D::maximumZoom);
    state.zoomAbout({400, 300}, 1e-12);
    EXPECT_EQ(state.zoom, VLFrameState2D::minimumZoom);
}

TEST(FrameState2D, PanMovesThePictureByThePixelsInMillimetres)
{
    VLFrameState2D state = wideState();
    // Zooming about the middle of the drawable leaves the pan at zero, so the pan checked below
    // comes from panBy alone: 40 / 400 = 0.1 and −100 / 400 = −0.25.
    state.zoomAbout({400, 300}, 2.0); // 400 pixels per millimetre
    const glm::dvec2 before = state.pixelFromIndex({1, 1, 0});
    state.panBy({40, -100});
    expectNear(state.pan, {0.1, -0.25}, "millimetres along x and y");
    expectNear(state.pixelFromIndex({1, 1, 0}), before + glm::dvec2(40, -100), "the voxel moved with the picture");
}

TEST(FrameState2D, DrawnQuadFollowsThePixelMappingWhenZoomedAndPanned)
{
    VLFrameState2D state = wideState();
    // clipPosition places what is drawn and pixelFromIndex says where a voxel lies. If the two
    // disagreed, a position picked on the screen would belong to another voxel than the one seen
    // there.
    state.zoomAbout({250, 180}, 3.0);
    state.panBy({-70, 45});
    // The quad's corners are the slice's outer edges: indices −0.5 and size − 0.5.
    expectNear(pixelOfClip(state, state.clipPosition({-512, 512, 0, 0})), state.pixelFromIndex({-0.5, -0.5, 0}),
               "top-left");
    expectNear(pixelOfClip(state, state.clipPosition({512, -512, 1, 1})), state.pixelFromIndex({3.5, 1.5, 0}),
               "bottom-right");
}

TEST(FrameState2D, FitAndEveryNewVolumeUndoZoomAndPan)
{
    VLFrameState2D state = wideState();
    // Taken before any zoom, as the corner that fit() has to bring back exactly.
    const glm::vec2 fitted = state.clipPosition({512, 512, 1, 0});
    const auto zoomAndPan = [&state] {
        state.zoomAbout({300, 200}, 4.0);
        state.panBy({10, 20});
    };
    zoomAndPan();
    state.fit();
    EXPECT_EQ(state.zoom, 1.0);
    EXPECT_EQ(state.pan, glm::dvec2(0.0));
    EXPECT_EQ(state.clipPosition({512, 512, 1, 0}), fitted);

    zoomAndPan();
    NRRDfmt record;
    record.width = 5;
    record.height = 4;
    record.depth = 3;
    record.cellspaceX = record.cellspaceY = record.cellspaceZ = 1.0f;
    record.data = makeVolume(5, 4, 3, [](auto, auto, auto) { return int16_t(2); })->data();
    showNrrd(state, record);
    EXPECT_EQ(state.zoom, 1.0);
    EXPECT_EQ(state.pan, glm::dvec2(0.0));

    zoomAndPan();
    TempDir dir;
    ASSERT_TRUE(showSeries(state, *makeSeries(dir, {sliceWith(9, "40", "400")})));
    EXPECT_EQ(state.zoom, 1.0);
    EXPECT_EQ(state.pan, glm::dvec2(0.0));
}

TEST(FrameState2D, PaneMappingDescribesTheSingleView)
{
    auto volume = makeVolume(4, 2, 3, [](auto, auto, auto) { return int16_t(0); });
    volume->setCellspaceX(0.5f);
    volume->setCellspaceY(0.75f);
    volume->setCellspaceZ(2.0f);
    volume->setOrigin({10, 20, 30});
    // The nine numbers are three unit vectors, for a step along a row, down a column and to the
    // next slice; the mapping must hand them back as right, down and normal.
    volume->setDirection({0, 1, 0, 0, 0, -1, -1, 0, 0}); // a sagittal stack
    VLFrameState2D state = stateOn(volume);
    state.selectedZ = 2;
    state.zoomAbout({100, 100}, 2.0);
    state.panBy({30, 60});
    const VLPaneMapping mapping = state.paneMapping();
    EXPECT_EQ(mapping.right, glm::dvec3(0, 1, 0));
    EXPECT_EQ(mapping.down, glm::dvec3(0, 0, -1));
    EXPECT_EQ(mapping.normal, glm::dvec3(-1, 0, 0));
    // The middle of slice 2: x index 1.5, y index 0.5.
    EXPECT_EQ(mapping.centre, glm::dvec3(10 - 2 * 2.0, 20 + 1.5 * 0.5, 30 - 0.5 * 0.75));
    EXPECT_EQ(mapping.zoom, state.zoom);
    // The two types count the pan in opposite directions, so the sign changes on the way.
    EXPECT_EQ(mapping.pan, -state.pan);
    EXPECT_EQ(mapping.viewport, glm::dvec2(800, 600));
    EXPECT_EQ(mapping.frame.spacing, glm::dvec3(0.5, 0.75, 2.0));
    EXPECT_EQ(mapping.frame.size, glm::u64vec3(4, 2, 3));
}

TEST(FrameState2D, PaneMappingFindsTheSameVoxelUnderEveryPixel)
{
    const struct {
        // The rows cover a plain and an oblique direction, one of all zeros, and one marked as
        // nominal. Whatever the mapping does with the direction, the voxel under a pixel must not
        // depend on it.
        const char *label;
        std::array<double, 9> direction;
        bool nominal;
    } volumes[] = {{"axial", {1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
                   {"tilted sagittal", {0, 0.8, 0.6, 0, -0.6, 0.8, -1, 0, 0}, false},
                   {"no orientation", {}, false},
                   {"stand-in orientation", {0, 1, 0, 1, 0, 0, 0, 0, -1}, true}};
    const glm::dvec2 pixels[] = {{0, 0}, {400, 300}, {123.5, 456.25}, {799, 599}};
    for (const auto &v : volumes) {
        auto volume = makeVolume(6, 3, 4, [](auto, auto, auto) { return int16_t(0); });
        volume->setCellspaceX(0.7f);
        volume->setCellspaceY(1.3f);
        volume->setCellspaceZ(2.5f);
        volume->setOrigin({-5, 7, 11});
        volume->setDirection(v.direction);
        volume->setNominalDirection(v.nominal);
        VLFrameState2D state = stateOn(volume);
        state.selectedZ = 3;
        state.zoomAbout({200, 150}, 2.5);
        state.panBy({-35, 80});
        const VLPaneMapping mapping = state.paneMapping();
        for (const glm::dvec2 &pixel : pixels) {
            // The state goes from pixel to index by itself, the mapping by way of its centre, axes
            // and pan; both must agree, also at fractional pixels and in the drawable's corners.
            const glm::dvec3 ours = state.indexFromPixel(pixel);
            const glm::dvec3 shared = mapping.indexFromPixel(pixel);
            EXPECT_NEAR(shared.x, ours.x, 1e-9) << v.label;
            EXPECT_NEAR(shared.y, ours.y, 1e-9) << v.label;
            EXPECT_NEAR(shared.z, ours.z, 1e-9) << v.label;
        }
    }
}

// A film of the volumes draws one slice of another volume over the current
// one's: only at its z, only while its bytes fit a slice, and never past show().
TEST(FrameState2D, SliceOverrideStandsOnlyAtItsSlice)
{
    const std::shared_ptr<VLData> volume = makeVolume(4, 3, 5, [](uint64_t x, uint64_t y, uint64_t z) { return int16_t(x + 10 * y + 100 * z); });
    const size_t sliceBytes = 4 * 3 * 2;
    const std::vector<uint8_t> other(sliceBytes, 0x5a);
    struct Case {
        const char *name;
        int32_t overrideZ;
        size_t bytes;
        int32_t selectedZ;
        bool drawsOverride;
    };
    // A slice is 4 × 3 × 2 = 24 bytes. An override that is not at the selected slice, or has 22
    // bytes, is passed over and the volume's own slice is drawn in its place.
    const Case cases[] = {
        {"at its slice", 2, sliceBytes, 2, true},
        {"at another slice", 2, sliceBytes, 3, false},
        {"bytes of another size", 2, sliceBytes - 2, 2, false},
    };
    for (const Case &c : cases) {
        VLFrameState2D state = stateOn(volume);
        state.sliceOverride = VLFrameState2D::SliceOverride{c.overrideZ, VLBytes::copyOf(other.data(), c.bytes)};
        state.selectedZ = c.selectedZ;
        const std::optional<VLSliceBytes> slice = state.selectedSlice();
        ASSERT_TRUE(slice) << c.name << ": a slice is always drawn";
        EXPECT_EQ(slice->width, 4u) << c.name;
        EXPECT_EQ(slice->height, 3u) << c.name;
        const uint8_t *own = volume->data()->data() + size_t(c.selectedZ) * sliceBytes;
        // The address tells which buffer is drawn, whatever the samples in it are.
        EXPECT_EQ(slice->bytes, c.drawsOverride ? state.sliceOverride->bytes->data() : own) << c.name;
    }
    VLFrameState2D state = stateOn(volume);
    // The override is for slice 0, the one selected after show(), so it would be drawn there if
    // show() kept it. Showing the very same volume again is enough to drop it.
    state.sliceOverride = VLFrameState2D::SliceOverride{0, VLBytes::copyOf(other.data(), sliceBytes)};
    state.show(volume, VLWindowValues{});
    EXPECT_FALSE(state.sliceOverride) << "a volume shown drops the slice of another";
    EXPECT_EQ(state.selectedSlice()->bytes, volume->data()->data());
}
