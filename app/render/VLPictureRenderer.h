#pragma once

// One picture of what a view shows, drawn offscreen at a chosen size by
// renderers of its own from a copy of the view's state: the single 2D view,
// one multi-planar pane or a 3D view. The picture is rendered at its own
// size, never scaled from the screen. Zoom is chosen so that the region the
// view framed at its size is framed at the picture's (wholly inside it when
// the proportions differ), pan keeps the same centre, and the overlays
// (corner texts, patient directions, measurements, scale bar, crosshair) are
// painted in the picture's pixels as the view paints them in its own.
//
// Needs a QGuiApplication on a platform with OpenGL 3.3 (xcb under Xvfb here).

#include "VLFrameState2D.h"
#include "VLMprState.h"
#include "VLRendererMPR.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

class QPainter;
class VLMeasurementTool;
class VLRenderer3D;

class VLPictureRenderer {
public:
    static constexpr int minimumSide = 16;
    static constexpr int maximumSide = 8192;
    // The largest RGBA picture drawn: beyond it the framebuffer, its read-back
    // and the encoder's copy would take gigabytes together.
    static constexpr qint64 maximumBytes = qint64(512) << 20;
    // Why a picture of this size is refused; empty when it is not.
    static QString sizeProblem(QSize size);

    // The zoom that frames at the picture's size what a view framed at its
    // own: pixelsPerUnit is the view's magnification on screen (pixels per
    // millimetre, at its zoom), fittedPixelsPerUnit the picture's at zoom 1.
    static double framedZoom(double pixelsPerUnit, double fittedPixelsPerUnit, QSize shown, QSize size);

    // Texts over the single 2D view: lines in each corner (top-left,
    // top-right, bottom-left, bottom-right) and the patient directions at
    // the middle of each edge (top, bottom, left, right).
    struct Texts {
        std::array<QStringList, 4> corners;
        std::array<QString, 4> edges;
        QFont font;
        double lineHeight = 0.0; // of one line, the font's height when 0
        QColor colour = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.9f);
    };

    struct View2D {
        VLFrameState2D state;
        QSize shown;                                     // the view's drawable pixels
        const VLMeasurementTool *measurements = nullptr; // none when null
        Texts texts;
        bool scaleBar = true;
        VLViewOverlays overlays; // what the view draws over its stack
    };
    static QImage render2D(const View2D &view, QSize size, QString *error);

    struct Pane {
        VLMprState state;
        VLPlane plane = VLPlane::axial;
        QSize shown; // the pane's pixels on screen
        VLRendererMPR::Window window;
        const VLMeasurementTool *measurements = nullptr;
        bool crosshair = true;
        bool scaleBar = true;
        VLViewOverlays overlays; // what the pane draws over its stack
    };
    static QImage renderPane(const Pane &pane, QSize size, QString *error);

    // The 3D view as look shows it (table, preset, window, blend, shading,
    // patient view, rotation, zoom, cuts). The vertical field of view is
    // fixed, so the same zoom frames the same height at any size. Drawn in
    // tiles (VLTiledPicture3D) all at once; the window's export draws them
    // one per pass of the event loop instead.
    static QImage render3D(const VLRenderer3D &look, QSize size, QString *error);

private:
    static void paintTexts(QPainter &painter, const Texts &texts, QRectF area, double *bottomLeftTop);
};
