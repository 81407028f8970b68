/*
 * Checks what is drawn over a multi-planar pane and how an area is split into panes. The overlay
 * tests paint on a small black picture through painted() and then look at pixels, mostly by
 * counting bright ones in rectangles with litPixels(): some areas must hold paint and others must
 * stay black, so the exact shapes of the letters don't matter. The slab text and the layout
 * rectangles need no painting and are compared exactly.
 */
#include "VLMprDrawing.h"
#include "VLPaneOverlay.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// An axial pane of a 100 mm square volume, 200 pixels square: 0.5 mm a pixel.
VLPaneMapping pane()
{
    VLPaneMapping m;
    m.frame.size = glm::u64vec3(100, 100, 10);
    m.centre = glm::dvec3(49.5, 49.5, 4.5);
    m.viewport = glm::dvec2(200.0);
    return m;
}

// Paints on a black picture of 300 × 200 whose pane starts at x = 100.
QImage painted(const std::function<void(QPainter &, QRectF)> &paint)
{
    // The pane covers columns 100 to 299 and the full height, so columns 0 to 99 stay black unless
    // an overlay paints outside the rectangle it was given.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    paint(painter, QRectF(100, 0, 200, 200));
    return image;
}

int litPixels(const QImage &image, QRect area)
{
    // A grey of 60 or less counts as unlit, so very dark paint does not show up in the counts.
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops.
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lit += qGray(image.pixel(x, y)) > 60;
    return lit;
}

} // namespace

TEST(PaneOverlay, ScaleBarSitsInThePanesLowerLeftCorner)
{
    const QImage image = painted([](QPainter &p, QRectF r) { VLPaneOverlay::paintScaleBar(p, pane(), r); });
    EXPECT_GT(litPixels(image, QRect(100, 150, 100, 50)), 20);
    EXPECT_EQ(litPixels(image, QRect(0, 0, 100, 200)), 0); // nothing outside the pane
    EXPECT_EQ(litPixels(image, QRect(100, 0, 200, 120)), 0);
}

TEST(PaneOverlay, OrientationLettersOnlyWithPatientOrientation)
{
    const QImage without =
        painted([](QPainter &p, QRectF r) { VLPaneOverlay::paintOrientation(p, pane(), r, false); });
    EXPECT_EQ(litPixels(without, without.rect()), 0);
    const QImage with = painted([](QPainter &p, QRectF r) { VLPaneOverlay::paintOrientation(p, pane(), r, true); });
    EXPECT_GT(litPixels(with, QRect(270, 85, 30, 30)), 0);  // right edge: L
    EXPECT_GT(litPixels(with, QRect(100, 85, 30, 30)), 0);  // left edge: R
    EXPECT_GT(litPixels(with, QRect(185, 0, 30, 30)), 0);   // top: A
    EXPECT_GT(litPixels(with, QRect(185, 170, 30, 30)), 0); // bottom: P
    // The middle of the pane stays free, so the letters cannot cover the anatomy.
    EXPECT_EQ(litPixels(with, QRect(140, 40, 120, 120)), 0);
}

TEST(PaneOverlay, CrosshairLinesTakeTheirPlanesColours)
{
    VLMprState::Lines lines;
    // The centre is relative to the pane: the lines fall on picture column 100 + 80 = 180 and row
    // 60. Both samples below lie well away from the crossing, where only one line can have set the
    // colour.
    lines.centre = glm::dvec2(80.5, 60.5);
    const QImage image = painted([&](QPainter &p, QRectF r) { VLPaneOverlay::paintCrosshair(p, lines, r); });
    EXPECT_EQ(QColor(image.pixel(100 + 20, 60)), VLPaneOverlay::planeColour(VLPlane::coronal));
    EXPECT_EQ(QColor(image.pixel(100 + 80, 150)), VLPaneOverlay::planeColour(VLPlane::sagittal));
    EXPECT_EQ(qGray(image.pixel(50, 60)), 0); // clipped to the pane
}

TEST(PaneOverlay, NoteIsCentredInItsPane)
{
    const QImage image = painted([](QPainter &p, QRectF r) { VLPaneOverlay::paintNote(p, "one slice", r); });
    EXPECT_GT(litPixels(image, QRect(150, 85, 100, 30)), 0);
    EXPECT_EQ(litPixels(image, QRect(0, 0, 100, 200)), 0);
}

TEST(PaneOverlay, CornerLinesStayInTheirCornerOfThePane)
{
    const QImage left = painted([](QPainter &p, QRectF r) {
        VLPaneOverlay::paintCorner(p, {"series 3 AX T1", "gaps 1.1–7.0 mm"}, r, Qt::AlignLeft);
    });
    EXPECT_GT(litPixels(left, QRect(100, 0, 100, 50)), 0);
    EXPECT_EQ(litPixels(left, QRect(0, 0, 100, 200)), 0);
    EXPECT_EQ(litPixels(left, QRect(100, 100, 200, 100)), 0);
    const QImage right = painted([](QPainter &p, QRectF r) { VLPaneOverlay::paintCorner(p, {"MIP 20 mm"}, r, Qt::AlignRight); });
    EXPECT_GT(litPixels(right, QRect(200, 0, 100, 30)), 0);
    EXPECT_EQ(litPixels(right, QRect(0, 0, 150, 200)), 0);
}

TEST(PaneOverlay, SlabTextNamesModeAndThickness)
{
    // A thickness of 0 means no slab and gives no text even though a mode is set; whole
    // thicknesses are written without decimals.
    const struct {
        VLSlab slab;
        const char *text;
    } cases[] = {
        {{0.0, VLSlabMode::maximum}, ""},
        {{20.0, VLSlabMode::maximum}, "MIP 20 mm"},
        {{5.0, VLSlabMode::minimum}, "MinIP 5 mm"},
        {{2.5, VLSlabMode::mean}, "Mean 2.5 mm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VLPaneOverlay::slabText(c.slab).toStdString(), c.text);
}

TEST(MprLayout, PanesTileTheArea)
{
    // 1600 / 3 leaves a remainder: two panes get 533 columns and the last takes 534, so no column
    // is left uncovered.
    const VLMprDrawing::Layout row = VLMprDrawing::layout(QSize(1600, 600), false);
    EXPECT_EQ(row.panes[0], QRect(0, 0, 533, 600));
    EXPECT_EQ(row.panes[1], QRect(533, 0, 533, 600));
    EXPECT_EQ(row.panes[2], QRect(1066, 0, 534, 600));
    EXPECT_TRUE(row.pane3D.isEmpty());

    // With the 3D pane the area is quartered. Odd sizes give their spare pixel to the right column
    // and the bottom row: 801 = 400 + 401 and 601 = 300 + 301.
    const VLMprDrawing::Layout quarters = VLMprDrawing::layout(QSize(801, 601), true);
    EXPECT_EQ(quarters.panes[0], QRect(0, 0, 400, 300));
    EXPECT_EQ(quarters.panes[1], QRect(400, 0, 401, 300));
    EXPECT_EQ(quarters.panes[2], QRect(0, 300, 400, 301));
    EXPECT_EQ(quarters.pane3D, QRect(400, 300, 401, 301));

    // GL rows count from the bottom.
    EXPECT_EQ(VLMprDrawing::glRect(QRect(0, 0, 400, 300), 601, 1.0), QRect(0, 301, 400, 300));
    // The height is in scaled pixels, the rectangle is not: its bottom edge is (300 + 301) × 2 =
    // 1202, so the GL row is 1202 − 1202 = 0.
    EXPECT_EQ(VLMprDrawing::glRect(QRect(400, 300, 401, 301), 1202, 2.0), QRect(800, 0, 802, 602));
}
