// What the single view and the multi-planar panes draw over their stack,
// read back from offscreen frames: the fused stack resampled by patient
// coordinates in its colour table and opacity, label volumes filled with an
// outline, and structure-set contours cut by the plane.

#include "GLTestSupport.h"
#include "RenderFixtures.h"
#include "VLMprDrawing.h"
#include "VLPictureRenderer.h"
#include "VLPlanePlacement.h"
#include "VLRendererMPR.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>

namespace {

// A flat grey stack of 40 × 40 × 20 voxels of 1 mm from the origin: every
// colour the overlays add stands out against it.
std::shared_ptr<VLData> base()
{
    auto volume = makeVolume(40, 40, 20, [](uint64_t, uint64_t, uint64_t) { return int16_t(500); });
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    return volume;
}

// A coarser stack over all of the base (voxels of 4 mm): 1000 left of x =
// 10 mm, 0 elsewhere, like a PET with one hot region.
std::shared_ptr<VLData> hotLeft()
{
    auto volume = makeVolume(10, 10, 10, [](uint64_t x, uint64_t, uint64_t) { return int16_t(x < 3 ? 1000 : 0); },
                             4.0f, 4.0f, 4.0f);
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    return volume;
}

VLViewOverlays fusionOf(std::shared_ptr<const VLData> volume, bool visible = true)
{
    VLFusion fusion;
    fusion.volume = std::move(volume);
    fusion.lut = VLFusionLut::Hot;
    fusion.level = 1000; // 1000 is the middle of hot iron: pure red
    fusion.width = 1000;
    fusion.opacity = 1.0f;
    fusion.visible = visible;
    VLViewOverlays overlays;
    overlays.fusion = fusion;
    return overlays;
}

// Label 1 in the block x, y 10 … 19 mm of the base's grid, green at half opacity.
VLOverlayDisplay labelBlock()
{
    auto labels = makeVolume(40, 40, 20, [](uint64_t x, uint64_t y, uint64_t) {
        return int16_t(x >= 10 && x < 20 && y >= 10 && y < 20 ? 1 : 0);
    });
    VLSegment segment;
    segment.value = segment.number = 1;
    segment.colour = {0, 255, 0};
    segment.colourFromFile = true;
    auto overlay = std::make_shared<VLOverlay>();
    overlay->modality = "LABELS";
    overlay->labels.push_back(std::make_shared<VLLabelVolume>(labels, std::vector<VLSegment>{segment}));
    VLOverlayDisplay display;
    display.overlay = overlay;
    display.segments[1].opacity = 0.5f;
    return display;
}

// A blue square from 25 to 35 mm in the axial plane z = 5 mm.
VLOverlayDisplay squareContour()
{
    auto set = std::make_shared<VLContourSet>();
    VLContourRoi roi;
    roi.segment.value = 1;
    roi.segment.colour = {0, 0, 255};
    roi.segment.colourFromFile = true;
    roi.contours.push_back({{{25, 25, 5}, {35, 25, 5}, {35, 35, 5}, {25, 35, 5}}, true});
    set->rois.push_back(roi);
    auto overlay = std::make_shared<VLOverlay>();
    overlay->modality = "RTSTRUCT";
    overlay->contours = set;
    VLOverlayDisplay display;
    display.overlay = overlay;
    return display;
}

bool isGrey(QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

// Within a step or two of a colour: the window lands a sample between two
// entries of the table.
bool near(QRgb c, QRgb expected)
{
    return std::abs(qRed(c) - qRed(expected)) <= 2 && std::abs(qGreen(c) - qGreen(expected)) <= 2 &&
           std::abs(qBlue(c) - qBlue(expected)) <= 2;
}

class OverlayGL : public GLTest {
protected:
    QImage single(const VLViewOverlays &overlays, VLRenderer2D &renderer)
    {
        renderer.show(base(), VLWindowValues{500, 1000, 2});
        renderer.setSelectedZ(5);
        renderer.setOverlays(overlays);
        return frame(renderer);
    }
    QRgb at(const QImage &image, const VLRenderer2D &renderer, glm::dvec3 patient)
    {
        const glm::dvec2 pixel = renderer.paneMapping().pixelFromPatient(patient);
        return image.pixel(int(pixel.x), int(pixel.y));
    }
};

TEST_F(OverlayGL, TheFusedStackIsColouredWhereItIsHotAndClearElsewhere)
{
    ASSERT_TRUE(makeTarget(200, 200));
    VLRenderer2D renderer(nullptr, base());
    const QImage image = single(fusionOf(hotLeft()), renderer);
    EXPECT_TRUE(near(at(image, renderer, {3, 20, 5}), qRgb(255, 0, 0))) << std::hex << at(image, renderer, {3, 20, 5});
    const QRgb cold = at(image, renderer, {30, 20, 5});
    EXPECT_TRUE(isGrey(cold)) << std::hex << cold;
    EXPECT_NEAR(qGray(cold), 128, 2);

    // Hidden (F2), it leaves the base alone.
    renderer.setOverlays(fusionOf(hotLeft(), false));
    const QImage hidden = frame(renderer);
    EXPECT_TRUE(isGrey(at(hidden, renderer, {3, 20, 5})));
    release(renderer);
}

TEST_F(OverlayGL, TheFusedStackGoesToTheGpuOnce)
{
    ASSERT_TRUE(makeTarget(64, 64));
    VLRendererMPR renderer;
    renderer.setVolume(base());
    renderer.setOverlays(fusionOf(hotLeft()));
    VLMprState state;
    state.setVolume(base());
    const VLMprDrawing::Layout layout = VLMprDrawing::layout(QSize(64, 64), false);
    VLMprDrawing::applyLayout(state, layout);
    target.bind();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(VLMprDrawing::drawPanes(renderer, state, layout, {500, 1000, 2}, 64, 1.0));
    EXPECT_TRUE(renderer.overlayProblem().empty()) << renderer.overlayProblem();
    // The base and the fused stack, once each.
    EXPECT_EQ(renderer.textureUploads(), 1);
    EXPECT_EQ(renderer.overlayTextureUploads(), 1);
    renderer.releaseGL();
}

TEST_F(OverlayGL, EveryMultiPlanarPaneShowsTheFusedStackWhereItLies)
{
    ASSERT_TRUE(makeTarget(300, 100));
    VLRendererMPR renderer;
    renderer.setVolume(base());
    renderer.setOverlays(fusionOf(hotLeft()));
    VLMprState state;
    state.setVolume(base());
    const VLMprDrawing::Layout layout = VLMprDrawing::layout(QSize(300, 100), false);
    VLMprDrawing::applyLayout(state, layout);
    target.bind();
    ASSERT_TRUE(VLMprDrawing::drawPanes(renderer, state, layout, {500, 1000, 2}, 100, 1.0));
    target.finish();
    const QImage image = target.image();
    renderer.releaseGL();
    for (VLPlane plane : {VLPlane::axial, VLPlane::coronal}) {
        const QRect rect = layout.panes[VLMprState::index(plane)];
        const VLPaneMapping &pane = state.mapping(plane);
        auto pixel = [&](glm::dvec3 patient) {
            const glm::dvec2 p = pane.pixelFromPatient(patient);
            return image.pixel(rect.x() + int(p.x), rect.y() + int(p.y));
        };
        const glm::dvec3 centre = pane.centre;
        EXPECT_TRUE(near(pixel({3, centre.y, centre.z}), qRgb(255, 0, 0))) << int(plane);
        EXPECT_TRUE(isGrey(pixel({30, centre.y, centre.z}))) << int(plane);
    }
    // The sagittal plane through the middle (x = 19.5 mm) misses the hot region.
    const QRect sagittal = layout.panes[VLMprState::index(VLPlane::sagittal)];
    EXPECT_TRUE(isGrey(image.pixel(sagittal.center())));
}

TEST_F(OverlayGL, LabelsAreFilledWithTheirOpacityAndOutlinedOpaque)
{
    ASSERT_TRUE(makeTarget(200, 200));
    VLRenderer2D renderer(nullptr, base());
    VLViewOverlays overlays;
    overlays.overlays.push_back(labelBlock());
    const QImage image = single(overlays, renderer);
    // Inside: half green over grey 128.
    const QRgb inside = at(image, renderer, {15, 15, 5});
    EXPECT_NEAR(qGreen(inside), 191, 3);
    EXPECT_NEAR(qRed(inside), 64, 3);
    // The first pixel inside the block's left edge (voxel 10 starts at 9.5 mm).
    const glm::dvec2 edge = renderer.paneMapping().pixelFromPatient({9.5, 15, 5});
    EXPECT_EQ(image.pixel(int(std::ceil(edge.x)), int(edge.y)), qRgb(0, 255, 0));
    EXPECT_TRUE(isGrey(at(image, renderer, {5, 15, 5})));

    // A segment hidden in the dock is not drawn.
    overlays.overlays[0].segments[1].visible = false;
    renderer.setOverlays(overlays);
    EXPECT_TRUE(isGrey(at(frame(renderer), renderer, {15, 15, 5})));
    release(renderer);
}

TEST_F(OverlayGL, ContoursAreDrawnWhereThePlaneCutsThem)
{
    ASSERT_TRUE(makeTarget(200, 200));
    VLRenderer2D renderer(nullptr, base());
    VLViewOverlays overlays;
    overlays.overlays.push_back(squareContour());
    const QImage image = single(overlays, renderer);
    // The square's left side, within a pixel of where it lies.
    const glm::dvec2 side = renderer.paneMapping().pixelFromPatient({25, 30, 5});
    bool found = false;
    for (int dx = -1; dx <= 1; ++dx)
        found = found || image.pixel(int(side.x) + dx, int(side.y)) == qRgb(0, 0, 255);
    EXPECT_TRUE(found);
    EXPECT_TRUE(isGrey(at(image, renderer, {30, 30, 5})));

    // Slice 8 lies beside the contour's plane: nothing.
    renderer.setSelectedZ(8);
    const QImage beside = frame(renderer);
    for (int dx = -1; dx <= 1; ++dx)
        EXPECT_TRUE(isGrey(beside.pixel(int(side.x) + dx, int(side.y))));
    release(renderer);

    // The coronal plane through y = 30 mm cuts the square in one line along x at z = 5 mm.
    VLRendererMPR mpr;
    mpr.setVolume(base());
    mpr.setOverlays(overlays);
    VLMprState state;
    state.setVolume(base());
    const VLMprDrawing::Layout layout = VLMprDrawing::single(QSize(200, 200), VLPlane::coronal);
    VLMprDrawing::applyLayout(state, layout);
    VLPlanePlacement::place(state, VLPlane::coronal, 30);
    target.bind();
    ASSERT_TRUE(VLMprDrawing::drawPanes(mpr, state, layout, {500, 1000, 2}, 200, 1.0));
    target.finish();
    const QImage coronal = target.image();
    mpr.releaseGL();
    const glm::dvec2 middle = state.mapping(VLPlane::coronal).pixelFromPatient({30, 30, 5});
    found = false;
    for (int dy = -1; dy <= 1; ++dy)
        found = found || coronal.pixel(int(middle.x), int(middle.y) + dy) == qRgb(0, 0, 255);
    EXPECT_TRUE(found);
}

// An exported picture of the view shows what the view draws over its stack.
TEST_F(OverlayGL, PicturesOfTheViewShowItsFusedStack)
{
    VLPictureRenderer::View2D view{VLFrameState2D(base()), QSize(200, 200), nullptr, {}, false, fusionOf(hotLeft())};
    view.state.show(base(), VLWindowValues{500, 1000, 2});
    view.state.selectedZ = 5;
    QString error;
    const QImage picture = VLPictureRenderer::render2D(view, QSize(200, 200), &error);
    ASSERT_FALSE(picture.isNull()) << error.toStdString();
    view.state.drawableSizeWillChange(200, 200);
    const VLPaneMapping mapping = view.state.paneMapping();
    const glm::dvec2 hot = mapping.pixelFromPatient({3, 20, 5});
    const glm::dvec2 cold = mapping.pixelFromPatient({30, 20, 5});
    EXPECT_TRUE(near(picture.pixel(int(hot.x), int(hot.y)), qRgb(255, 0, 0)));
    EXPECT_TRUE(isGrey(picture.pixel(int(cold.x), int(cold.y))));
}

} // namespace
