#pragma once

// How a multi-planar picture is laid out and drawn: one path shared by the
// interactive view and the offscreen snapshots, so both show the same thing.
// The GL part draws each pane's picture with the MPR renderer into its own
// viewport; the painter part adds the overlays (VLPaneOverlay) on top.

#include "VLMeasurementTool.h"
#include "VLMprState.h"
#include "VLRendererMPR.h"

#include <QRect>
#include <QSize>

#include <array>
#include <optional>

class QPainter;

class VLMprDrawing {
public:
    // Pane rectangles in logical pixels; an empty rectangle is not drawn.
    struct Layout {
        std::array<QRect, 3> panes; // by VLMprState::index(plane)
        QRect pane3D;               // empty without a 3D pane
    };

    // Three panes side by side, each a third of the width; or 2 × 2 with
    // axial and coronal above, sagittal and the 3D pane below.
    static Layout layout(QSize size, bool show3D);
    // One pane over the whole area.
    static Layout single(QSize size, VLPlane plane);
    // Hands the state each drawn pane's size.
    static void applyLayout(VLMprState &state, const Layout &layout);

    // A logical rectangle as a GL viewport (origin bottom-left, device pixels)
    // of a framebuffer framebufferHeight device pixels high.
    static QRect glRect(const QRect &logical, int framebufferHeight, qreal devicePixelRatio);

    // Clears the framebuffer bound now and draws every enabled pane of the
    // layout. False when the renderer could not draw (its problem() says why).
    static bool drawPanes(VLRendererMPR &renderer, const VLMprState &state, const Layout &layout,
                          const VLRendererMPR::Window &window, int framebufferHeight, qreal devicePixelRatio);
    // Draws one pane into its rectangle of the framebuffer bound now and
    // nowhere else; a disabled pane, or one without a volume, turns black.
    static bool drawPane(VLRendererMPR &renderer, const VLMprState &state, VLPlane plane, const QRect &rect,
                         const VLRendererMPR::Window &window, int framebufferHeight, qreal devicePixelRatio);

    struct Overlay {
        bool crosshair = true;
        bool scaleBar = true;
        bool orientation = true;
        bool separators = true;
        // Measurements to show (and the one being drawn); none when null.
        const VLMeasurementTool *measurements = nullptr;
        std::optional<VLPlane> pendingPlane; // where the one being drawn lies
    };
    static void paintOverlays(QPainter &painter, const VLMprState &state, const Layout &layout,
                              const Overlay &overlay);

private:
    static void paintPane(QPainter &painter, const VLMprState &state, VLPlane plane, QRectF rect,
                          const Overlay &overlay);
};
