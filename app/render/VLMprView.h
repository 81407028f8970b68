#pragma once

// The multi-planar view: axial, coronal and sagittal panes of one volume side
// by side in one GL widget (one context, so the volume is uploaded once and
// shared by the panes), or 2 × 2 with a 3D pane drawn by the 3D renderer.
//
// Pointer use on a pane, in the window/level tool mode:
//   left-drag on the crosshair centre or a line   moves the planes
//   left-drag on an end handle                    tilts the two other planes
//   left-drag elsewhere                           window level (y) and width (x)
//   wheel                                         one voxel along the normal
//   Ctrl+wheel, pinch                             zoom about the cursor
//   middle-drag                                   pan; middle double-click fits
// In the measurement modes a left press places the measurement's points
// (VLMeasurementTool); Esc drops the one being drawn, Delete removes the
// selected one; Up/Down and Page Up/Down step the active pane.
// On the 3D pane, as in the 3D window: left-drag turns, wheel zooms,
// right-drag sets its own window; each movement is applied once, at the next
// frame, so the volume turns with the hand.
// Window level and width are shared by the three panes; zoom, pan and the
// crosshair belong to this view and reset on a new volume.

#include "VLMeasurement.h"
#include "VLMeasurementTool.h"
#include "VLUptake.h"
#include "VLMouseDeltas.h"
#include "VLMprDrawing.h"
#include "VLMprState.h"
#include "VLRendererMPR.h"
#include "VLViewOverlays.h"

#include <QOpenGLWidget>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QOpenGLFramebufferObject;
class VLRenderer3D;

enum class VLToolMode { windowLevel, length, angle, ellipse };

class VLMprView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit VLMprView(QWidget *parent = nullptr);
    ~VLMprView() override;

    // A new volume: crosshair at its centre, orthogonal planes, zoom 1, thin
    // slabs, measurements cleared. An RGB volume is refused (false) and the
    // view shows nothing; statusMessage says why.
    bool setVolume(std::shared_ptr<const VLData> volume, bool colourSamples, int32_t photometric);
    // 2 × 2 with a 3D pane in the fourth place, or the three panes in a row.
    void setShow3D(bool show);
    bool show3D() const { return show3D_; }

    void setWindow(int64_t level, int64_t width);
    int64_t windowLevel() const { return level_; }
    int64_t windowWidth() const { return width_; }

    void setToolMode(VLToolMode mode);
    VLToolMode toolMode() const { return toolMode_; }

    VLMprState &state() { return state_; }
    const VLMprState &state() const { return state_; }
    // The pane the pointer last pressed or moved over; keys act on it.
    VLPlane activePane() const { return activePane_; }
    void setActivePane(VLPlane pane);
    // Whether the 3D pane was pressed since a plane's pane became active.
    bool active3D() const { return active3D_ && show3D_; }

    // What every plane's pane names in its top-left corner (the series, a
    // warning about its slices); each pane names its own slab top right.
    void setCaption(const QStringList &lines);
    const QStringList &caption() const { return caption_; }
    // Slab of one pane, or of all three when pane is empty.
    void setSlab(std::optional<VLPlane> pane, VLSlab slab);
    void stepActivePane(int voxels);
    void setSliceIndex(int64_t z);
    // What every pane draws over the stack (a fused stack, label maps,
    // contours); draws again.
    void setOverlays(VLViewOverlays overlays);
    const VLViewOverlays &overlays() const { return overlays_; }
    void fit();
    void resetOrientation();

    const std::vector<VLMeasurement> &measurements() const { return tool_.measurements(); }
    void deleteSelectedMeasurement();
    // The measurements, the selected one and the one being drawn.
    const VLMeasurementTool &measurementTool() const { return tool_; }
    void setValueUnit(const std::string &unit) { tool_.setValueUnit(unit); update(); }
    // What the volume's values mean for PET: the probe reads them as SUV and
    // the regions add their SUV statistics.
    void setUptake(const VLUptake &uptake)
    {
        uptake_ = uptake;
        tool_.setSuvFactor(uptake.factor());
        update();
    }
    // Drops the measurement being drawn (Esc).
    void cancelMeasurement();

    // The pane (or 3D pane, VLMprView::pane3D) under a widget position; −1
    // for none.
    static constexpr int pane3D = 3;
    int paneAt(QPointF position) const;
    // The 3D pane's renderer while the 3D pane is shown and the volume has one.
    VLRenderer3D *renderer3D() const { return renderer3D_.get(); }

    // The pane rectangle in logical widget pixels; empty for a disabled or
    // absent pane.
    QRect paneRect(VLPlane pane) const;

signals:
    // Left-drag window level and width (shared by the panes).
    void windowChanged(qint64 level, qint64 width);
    // The crosshair's stored slice changed: the slider follows.
    void sliceIndexChanged(qint64 z);
    // The voxel under the pointer, for the status bar; empty outside the volume.
    void probed(const QString &text);
    void statusMessage(const QString &message);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override; // pinch gestures

private:
    VLViewOverlays overlays_;
    enum class Drag { none, crosshair, window, pan, measure, rotate3D, window3D };

    VLMprDrawing::Layout currentLayout() const;
    glm::dvec2 panePixel(VLPlane pane, QPointF position) const;
    void pressPane(VLPlane pane, QMouseEvent *event);
    void press3D(QMouseEvent *event);
    void dragTo(QPointF position, QPointF movement);
    void dragCrosshair(glm::dvec2 pixel);
    void dragWindow(QPointF movement);
    void drag3D(QPointF movement);
    void probe(QPointF position);
    // The pointer shows what a press would grab.
    void updateCursor(QPointF position);
    static Qt::CursorShape cursorOver(VLCrosshairPart part, Qt::CursorShape elsewhere);
    void zoomPane(VLPlane pane, QPointF position, double factor);
    void stepPane(VLPlane pane, int voxels);
    void crosshairMoved();
    void make3D();
    void draw3D(int framebufferHeight);
    void paintCaptions(QPainter &painter, const VLMprDrawing::Layout &layout) const;
    void drawChangedPanes(const VLMprDrawing::Layout &layout, int framebufferHeight);
    void ensurePaneCache(QSize deviceSize);
    void forgetDrawnPanes();
    void releaseGL();
    void clearVolume();

    VLMeasurementTool tool_;
    std::shared_ptr<const VLData> volume_;
    Drag drag_ = Drag::none;
    VLCrosshairPart grabbed_ = VLCrosshairPart::none;
    VLPlane dragPane_ = VLPlane::axial;
    QPointF lastPosition_;
    // Wheel angle not yet turned into whole voxel steps (touchpads send less
    // than a notch at a time).
    int wheelRemainder_ = 0;
    int64_t lastSlice_ = -1;
    QString lastProbe_;
    VLUptake uptake_;
    QStringList caption_;
    // Movement over the 3D pane since its last frame; the frame consumes it.
    VLMouseDeltas deltas3D_;
    QMetaObject::Connection contextConnection_;
    VLPlane measurePlane_ = VLPlane::axial;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
    // Why the view shows nothing (a refused volume); painted over it.
    QString refusal_;
    std::string lastProblem_;
    std::string lastNotice_; // the reduction told last
    std::string lastOverlayProblem_;

    // The pane pictures last drawn, kept in a framebuffer of their own so that
    // a frame redraws only the panes whose picture changed (a drag on one
    // pane moves the planes of the two others; the overlays are repainted
    // over the kept pictures every frame).
    struct DrawnPane {
        VLPaneDraw draw;
        VLRendererMPR::Window window;
        QRect rect;
        bool enabled = false;
    };
    static bool samePicture(const DrawnPane &a, const DrawnPane &b);
    std::unique_ptr<QOpenGLFramebufferObject> paneCache_;
    std::array<std::optional<DrawnPane>, 3> drawnPanes_;
    bool dirty3D_ = true;

    VLMprState state_;
    VLRendererMPR renderer_;
    std::unique_ptr<VLRenderer3D> renderer3D_;
    bool show3D_ = false;
    int64_t level_ = 738;
    int64_t width_ = 1384;
    int32_t photometric_ = 2;
    VLToolMode toolMode_ = VLToolMode::windowLevel;
    VLPlane activePane_ = VLPlane::axial;
    bool active3D_ = false;
};
