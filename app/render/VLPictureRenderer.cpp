/*
 * Makes still pictures of a requested size from the 2D view, a multi-planar pane or the 3D view.
 * The first two work on a copy of the view's state: they measure the scale on screen, resize the
 * copy to the picture, and choose a zoom that keeps the shown region whole. They then draw into an
 * offscreen target, read the image back and paint the overlays on it with QPainter. The 3D picture
 * is assembled from tiles instead. A failure returns an empty image and puts the reason in error.
 */
#include "VLPictureRenderer.h"

#include "VLMeasurementTool.h"
#include "VLMprDrawing.h"
#include "VLOffscreenTarget.h"
#include "VLPaneOverlay.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLTiledPicture3D.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Room between the corner texts and the picture's edges, as the view's
// overlay layout keeps it; and between a patient direction and its edge.
constexpr double textMarginX = 14.0;
constexpr double textMarginY = 10.0;
constexpr double edgeMargin = 6.0;

QImage fail(QString *error, const QString &why)
{
    // error may be null when the caller needs no reason; the empty image alone signals failure.
    if (error)
        *error = why;
    return {};
}

} // namespace

// Returns an empty string for an acceptable size. The memory test comes first, so an oversized
// picture is told what it would need; zero or negative sides skip it and get the range message.
QString VLPictureRenderer::sizeProblem(QSize size)
{
    // Widened before multiplying: 40000 × 40000 × 4 is 6.4 billion bytes, beyond a 32-bit int.
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * 4;
    if (size.width() > 0 && size.height() > 0 && bytes > maximumBytes)
        return QStringLiteral("A picture of %1 × %2 pixels needs %3 MiB, more than the %4 MiB allowed")
            .arg(size.width())
            .arg(size.height())
            .arg(bytes >> 20)
            .arg(maximumBytes >> 20);
    if (size.width() < minimumSide || size.height() < minimumSide || size.width() > maximumSide ||
        size.height() > maximumSide)
        return QStringLiteral("A picture is %1 to %2 pixels a side, not %3 × %4")
            .arg(minimumSide)
            .arg(maximumSide)
            .arg(size.width())
            .arg(size.height());
    return {};
}

double VLPictureRenderer::framedZoom(double pixelsPerUnit, double fittedPixelsPerUnit, QSize shown, QSize size)
{
    if (!(pixelsPerUnit > 0.0) || !(fittedPixelsPerUnit > 0.0) || shown.isEmpty() || size.isEmpty())
        return 1.0;
    // The shown region, scaled by the smaller ratio, fits the picture whole.
    const double ratio = std::min(double(size.width()) / shown.width(), double(size.height()) / shown.height());
    // fittedPixelsPerUnit is the picture's scale at zoom 1. A region of 800 × 600 shown at 3
    // pixels per unit, in a picture of 1600 × 1500, has ratios 2 and 2.5; the smaller gives 6
    // pixels per unit, and with a fitted scale of 4 the zoom is 1.5.
    const double zoom = pixelsPerUnit * ratio / fittedPixelsPerUnit;
    return std::isfinite(zoom) ? zoom : 1.0;
}

QImage VLPictureRenderer::render2D(const View2D &view, QSize size, QString *error)
{
    if (const QString problem = sizeProblem(size); !problem.isEmpty())
        return fail(error, problem);
    VLFrameState2D state = view.state;
    if (!state.vldata)
        return fail(error, QStringLiteral("Nothing is open to make a picture of"));
    // The order matters: the shown scale is read at the view's size and zoom before the state
    // takes the picture's size. Zoom is then set to 1 so that the next reading is the fitted scale
    // framedZoom divides by.
    state.drawableSizeWillChange(view.shown.width(), view.shown.height());
    const double shownScale = state.pixelsPerMillimetre();
    state.drawableSizeWillChange(size.width(), size.height());
    state.zoom = 1.0;
    state.zoom = framedZoom(shownScale, state.pixelsPerMillimetre(), view.shown, size);

    VLOffscreenTarget target;
    QString problem;
    if (!target.create(size, &problem))
        return fail(error, problem);
    // Declared after the target, so it is destroyed first, while the target still exists.
    VLRenderer2D renderer(nullptr, state.vldata);
    renderer.setState(state);
    renderer.setOverlays(view.overlays);
    target.bind();
    renderer.drawFrame({});
    target.finish();
    QImage image = target.image();
    renderer.releaseGL();

    // Taken from the renderer that drew the picture, so measurements and scale bar use the
    // picture's zoom, not the screen's.
    const VLPaneMapping mapping = renderer.paneMapping();
    const QRectF pane(QPointF(0, 0), QSizeF(size));
    QPainter painter(&image);
    // Stays at the pane's bottom unless paintTexts finds lines for the lower-left corner.
    double textTop = pane.bottom();
    paintTexts(painter, view.texts, pane, &textTop);
    if (view.measurements && state.vldata)
        VLPaneOverlay::paintMeasurements(painter, mapping, view.measurements->measurements(),
                                         view.measurements->selected(), *state.vldata, mapping.frame, pane);
    if (view.scaleBar) {
        // Above the window texts of the lower-left corner, as on screen.
        QRectF area = pane;
        // Texts starting at 940 in a picture 1000 high put the bar at 930. A tall stack starting
        // at 300 is held at 500, so the bar never leaves the lower half and may then overlap the
        // texts.
        area.setBottom(std::clamp(textTop, pane.top() + pane.height() / 2, pane.bottom()));
        VLPaneOverlay::paintScaleBar(painter, mapping, area);
    }
    return image;
}

void VLPictureRenderer::paintTexts(QPainter &painter, const Texts &texts, QRectF area, double *bottomLeftTop)
{
    painter.save();
    painter.setFont(texts.font);
    painter.setPen(texts.colour);
    const QFontMetricsF metrics(texts.font);
    const QRectF inner = area.adjusted(textMarginX, textMarginY, -textMarginX, -textMarginY);
    // Each corner's lines stack away from its edge, two pixels apart, each
    // centred in a line as high as the view's labels.
    const double height = texts.lineHeight > 0.0 ? texts.lineHeight : metrics.height();
    const double pitch = height + 2.0;
    // The corners come in the order top left, top right, bottom left, bottom right.
    const Qt::Alignment sides[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft, Qt::AlignRight};
    for (size_t corner = 0; corner < texts.corners.size(); ++corner) {
        const QStringList &lines = texts.corners[corner];
        const bool bottom = corner >= 2;
        double y = bottom ? inner.bottom() - (lines.size() * pitch - 2.0) : inner.top();
        // Written only when this corner has lines, so the caller must set a starting value.
        if (corner == 2 && !lines.isEmpty())
            *bottomLeftTop = y;
        for (const QString &text : lines) {
            painter.drawText(QRectF(inner.left(), y, inner.width(), height), int(sides[corner] | Qt::AlignVCenter),
                             text);
            y += pitch;
        }
    }
    const QRectF edges = area.adjusted(edgeMargin, edgeMargin, -edgeMargin, -edgeMargin);
    // Must match the order of texts.edges: top, bottom, left, right.
    const int places[] = {Qt::AlignHCenter | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignBottom,
                          Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter};
    for (size_t edge = 0; edge < texts.edges.size(); ++edge)
        painter.drawText(edges, places[edge], texts.edges[edge]);
    painter.restore();
}

QImage VLPictureRenderer::renderPane(const Pane &pane, QSize size, QString *error)
{
    if (const QString problem = sizeProblem(size); !problem.isEmpty())
        return fail(error, problem);
    VLMprState state = pane.state;
    if (!state.volume() || !state.paneEnabled(pane.plane))
        return fail(error, state.volume() ? QString::fromStdString(state.paneNote(pane.plane))
                                          : QStringLiteral("Nothing is open to make a picture of"));
    state.setViewport(pane.plane, glm::dvec2(pane.shown.width(), pane.shown.height()));
    const double shownMillimetres = state.mapping(pane.plane).millimetresPerPixel();
    state.setViewport(pane.plane, glm::dvec2(size.width(), size.height()));
    // A separate copy is set to zoom 1 for measuring; the state keeps its own zoom, which is
    // needed below.
    VLPaneMapping fitted = state.mapping(pane.plane);
    fitted.zoom = 1.0;
    if (shownMillimetres > 0.0 && fitted.millimetresPerPixel() > 0.0) {
        // framedZoom takes pixels per millimetre, so the scales are inverted: 0.5 mm per pixel is
        // 2. zoomAbout multiplies the present zoom, so the wanted one is divided by it: from 2 to
        // 3 the factor is 1.5.
        const double zoom =
            framedZoom(1.0 / shownMillimetres, 1.0 / fitted.millimetresPerPixel(), pane.shown, size);
        // About the middle, so the pan (the middle's place) stays.
        state.zoomAbout(pane.plane, glm::dvec2(size.width(), size.height()) * 0.5,
                        zoom / state.mapping(pane.plane).zoom);
    }

    VLOffscreenTarget target;
    QString problem;
    if (!target.create(size, &problem))
        return fail(error, problem);
    const VLMprDrawing::Layout layout = VLMprDrawing::single(size, pane.plane);
    VLRendererMPR renderer;
    renderer.setVolume(state.volume());
    renderer.setOverlays(pane.overlays);
    target.bind();
    const bool drawn = VLMprDrawing::drawPanes(renderer, state, layout, pane.window, size.height(), 1.0);
    target.finish();
    QImage image = target.image();
    renderer.releaseGL();
    // Checked only after the target is finished and the renderer's GL objects are released, so a
    // failed drawing cleans up as well.
    if (!drawn)
        return fail(error, QString::fromStdString(renderer.problem()));
    VLMprDrawing::Overlay overlay;
    overlay.crosshair = pane.crosshair;
    overlay.scaleBar = pane.scaleBar;
    overlay.separators = false;
    overlay.measurements = pane.measurements;
    QPainter painter(&image);
    VLMprDrawing::paintOverlays(painter, state, layout, overlay);
    return image;
}

QImage VLPictureRenderer::render3D(const VLRenderer3D &look, QSize size, QString *error)
{
    // Tile by tile, so that even the largest picture needs a framebuffer of
    // one tile only; a picture of one tile is the view exactly.
    VLTiledPicture3D picture;
    QString problem;
    if (!picture.prepare(look, size, &problem))
        return fail(error, problem);
    // prepare has to succeed before the tiles are counted or drawn. One failing tile gives up the
    // whole picture, so a partly drawn image is never returned.
    for (int tile = 0; tile < picture.tileCount(); ++tile)
        if (!picture.drawTile(tile, &problem))
            return fail(error, problem);
    return picture.image();
}
