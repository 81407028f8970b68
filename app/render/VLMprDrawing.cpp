/*
 * Divides an area into panes and fills them in two passes, first the pictures with GL, then lines
 * and text with a painter. Layouts are in logical pixels from the top left, and glRect turns them
 * into GL's device pixels from the bottom left. An empty rectangle means that a pane is skipped in
 * every pass. Nothing is kept between calls, so applyLayout has to give the state its pane sizes
 * before either pass uses the state's mappings.
 */
#include "VLMprDrawing.h"

#include "VLPaneOverlay.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <cmath>

namespace {

constexpr std::array<VLPlane, 3> planes = {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal};

} // namespace

VLMprDrawing::Layout VLMprDrawing::layout(QSize size, bool show3D)
{
    Layout result;
    const int w = size.width();
    const int h = size.height();
    // A QRect made from two points includes both corners, hence the −1 at each far edge. A width
    // of 800 gives edges at 0, 266, 533 and 800, so panes 266, 267 and 267 wide.
    if (!show3D) {
        // Integer edges at i·w/3, so the three panes tile the width exactly.
        for (int i = 0; i < 3; ++i)
            result.panes[size_t(i)] = QRect(QPoint(i * w / 3, 0), QPoint((i + 1) * w / 3 - 1, h - 1));
        return result;
    }
    // At odd sizes the extra pixel goes to the right column and the bottom row: a width of 801
    // splits into 400 and 401.
    const int midX = w / 2;
    const int midY = h / 2;
    result.panes[0] = QRect(QPoint(0, 0), QPoint(midX - 1, midY - 1));
    result.panes[1] = QRect(QPoint(midX, 0), QPoint(w - 1, midY - 1));
    result.panes[2] = QRect(QPoint(0, midY), QPoint(midX - 1, h - 1));
    result.pane3D = QRect(QPoint(midX, midY), QPoint(w - 1, h - 1));
    return result;
}

VLMprDrawing::Layout VLMprDrawing::single(QSize size, VLPlane plane)
{
    Layout result;
    // The other rectangles stay empty as constructed, which keeps their panes from being drawn.
    result.panes[VLMprState::index(plane)] = QRect(QPoint(0, 0), size);
    return result;
}

void VLMprDrawing::applyLayout(VLMprState &state, const Layout &layout)
{
    for (VLPlane plane : planes) {
        const QRect &rect = layout.panes[VLMprState::index(plane)];
        // A pane that is not laid out keeps the viewport it had before.
        if (!rect.isEmpty())
            state.setViewport(plane, glm::dvec2(rect.width(), rect.height()));
    }
}

QRect VLMprDrawing::glRect(const QRect &logical, int framebufferHeight, qreal devicePixelRatio)
{
    // Edges are rounded, not sizes, so neighbouring panes still meet at fractional ratios: at 1.25
    // a pane ending at 266 and the next one starting there both get 333.
    const int left = int(std::lround(logical.left() * devicePixelRatio));
    const int top = int(std::lround(logical.top() * devicePixelRatio));
    // left() + width() is the edge itself; QRect::right() would be one pixel less.
    const int right = int(std::lround((logical.left() + logical.width()) * devicePixelRatio));
    const int bottom = int(std::lround((logical.top() + logical.height()) * devicePixelRatio));
    // GL counts y from the bottom: the upper half of a 600 pixel framebuffer has its bottom edge
    // at 300, so its y is 600 − 300 = 300.
    return QRect(left, framebufferHeight - bottom, right - left, bottom - top);
}

bool VLMprDrawing::drawPanes(VLRendererMPR &renderer, const VLMprState &state, const Layout &layout,
                             const VLRendererMPR::Window &window, int framebufferHeight, qreal devicePixelRatio)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    // This clears the 3D pane's area as well, so a 3D picture in the same framebuffer has to be
    // drawn afterwards.
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    bool drawn = true;
    for (VLPlane plane : planes) {
        const QRect &rect = layout.panes[VLMprState::index(plane)];
        // The call stands before the &&, so a pane that fails does not stop the later ones from
        // being drawn.
        if (!rect.isEmpty())
            drawn = drawPane(renderer, state, plane, rect, window, framebufferHeight, devicePixelRatio) && drawn;
    }
    return drawn;
}

bool VLMprDrawing::drawPane(VLRendererMPR &renderer, const VLMprState &state, VLPlane plane, const QRect &rect,
                            const VLRendererMPR::Window &window, int framebufferHeight, qreal devicePixelRatio)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    const QRect viewport = glRect(rect, framebufferHeight, devicePixelRatio);
    // The pane keeps to its own rectangle, whatever the renderer clears.
    gl->glEnable(GL_SCISSOR_TEST);
    // glClear heeds the scissor box but not the viewport, so without this a clear for one pane
    // would wipe its neighbours.
    gl->glScissor(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    // Stays true for a disabled pane or a missing volume: a black pane is then the expected
    // picture, not a failure.
    bool drawn = true;
    if (state.volume() && state.paneEnabled(plane)) {
        drawn = renderer.drawPane(state.draw(plane), viewport.x(), viewport.y(), viewport.width(), viewport.height(),
                                  window);
        // Over the plane itself, also where the pane shows a slab around it.
        if (drawn)
            renderer.drawOverlays(state.mapping(plane), viewport.x(), viewport.y(), viewport.width(),
                                  viewport.height());
    }
    // After a failure this also wipes whatever part of the picture was already drawn.
    if (!drawn || !state.volume() || !state.paneEnabled(plane)) {
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    gl->glDisable(GL_SCISSOR_TEST);
    return drawn;
}

void VLMprDrawing::paintOverlays(QPainter &painter, const VLMprState &state, const Layout &layout,
                                 const Overlay &overlay)
{
    if (!state.volume())
        return;
    for (VLPlane plane : planes) {
        const QRect &rect = layout.panes[VLMprState::index(plane)];
        if (!rect.isEmpty())
            paintPane(painter, state, plane, QRectF(rect), overlay);
    }
    if (!overlay.separators)
        return;
    // Drawn after all panes so that no overlay covers the frames; save and restore keep the pen
    // from leaking to the caller.
    painter.save();
    painter.setPen(QPen(QColor(90, 90, 90), 1.0));
    // Moved in by half the pen's width, the line fills the outermost pixels of the pane instead of
    // straddling its edge.
    for (const QRect &rect : layout.panes)
        if (!rect.isEmpty())
            painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void VLMprDrawing::paintPane(QPainter &painter, const VLMprState &state, VLPlane plane, QRectF rect,
                             const Overlay &overlay)
{
    if (!state.paneEnabled(plane)) {
        VLPaneOverlay::paintNote(painter, QString::fromStdString(state.paneNote(plane)), rect);
        return;
    }
    const VLPaneMapping &mapping = state.mapping(plane);
    // Measurements come first, so the crosshair, scale bar and letters lie over them. The volume
    // can be dereferenced because paintOverlays returns early without one.
    if (const VLMeasurementTool *tool = overlay.measurements) {
        VLPaneOverlay::paintMeasurements(painter, mapping, tool->measurements(), tool->selected(), *state.volume(),
                                         state.frame(), rect);
        // The unfinished measurement is painted with the mapping taken when it was started, not
        // with the pane's present one.
        if (tool->pending() && overlay.pendingPlane == plane)
            VLPaneOverlay::paintMeasurement(painter, tool->pendingPane(), *tool->pending(), false, QString(), rect);
    }
    if (overlay.crosshair)
        VLPaneOverlay::paintCrosshair(painter, state.lines(plane), rect);
    if (overlay.scaleBar)
        VLPaneOverlay::paintScaleBar(painter, mapping, rect);
    if (overlay.orientation)
        VLPaneOverlay::paintOrientation(painter, mapping, rect, state.volume()->hasPatientOrientation());
}
