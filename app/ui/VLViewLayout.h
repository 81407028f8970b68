#pragma once

// The content area of the main window: the single 2D view and the
// multi-planar view, which of them shows (Single, MPR, MPR with 3D), and what
// they share. Every volume the single view shows goes to the multi-planar
// view too, which refuses colour (RGB) volumes; those stay in the single
// view. Window level and width are one for every pane, the slice slider
// follows the axial pane and moves it, tool modes reach both views, slabs the
// multi-planar one only, and the voxel under the pointer is reported from
// whichever view shows. A fourth kind of layout sets stacks side by side in
// viewports (VLViewportGrid), each with its own slice, window and camera.

#include "VLMprView.h"
#include "VLViewportLayout.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

class QSlider;
class QStackedWidget;
class VLMTKView;
class VLMeasurementOverlay;
class VLReadingDocument;
class VLRenderer2D;
class VLViewportGrid;
class VLViewOverlayState;

enum class VLLayout { single, mpr, mpr3D, viewports };

class VLViewLayout : public QObject {
    Q_OBJECT

public:
    // The stack holds the single view; the multi-planar view joins it.
    // The panes show what document holds, at its window; a pane that changes
    // the window changes it there. The document must outlive the layout.
    VLViewLayout(QStackedWidget *stack, VLMTKView *view, VLRenderer2D *renderer, VLReadingDocument &document,
                 QSlider *slider);
    ~VLViewLayout() override;

    VLLayout layout() const { return layout_; }
    VLMprView *mprView() const { return mprView_; }
    VLViewportGrid *viewportGrid() const { return grid_; }
    VLMeasurementOverlay *measurementOverlay() const { return measurements_; }
    VLToolMode toolMode() const { return toolMode_; }
    // What the single view and the multi-planar panes draw over the stack;
    // both take it again whenever it changes. A new stack on view clears it.
    VLViewOverlayState *overlayState() const { return overlayState_; }

    // The single view's current volume goes to the multi-planar view; CT
    // values are named in Hounsfield units.
    void showVolume(const std::string &modality);
    // The lines every multi-planar pane names in its corner (VLMprView::setCaption).
    void setCaption(const QStringList &lines);
    // Another volume of the same stack: the multi-planar view takes its grid
    // at the same slice, and the single view's measurements stay.
    void showStackVolume();
    // One window for every pane: the document's.
    void setWindow(qint64 level, qint64 width);
    // The active pane's next slice, back to its first after its last; false
    // when there is nothing to step.
    bool stepActivePane();

public slots:
    // Single, or a multi-planar layout when the volume allows one.
    void setLayout(VLLayout layout);
    // Viewports side by side; the first shows what the single view shows
    // until the reader puts another stack there.
    void setViewportLayout(const VLViewportLayout &layout);
    void setToolMode(VLToolMode mode);
    void deleteSelectedMeasurement();
    // Zoom 1 and no pan in the view on screen.
    void fit();
    void resetPlanes();
    // A slab for the active pane or for all of them; the single view stays thin.
    void applySlab(VLSlab slab, bool allPanes);

signals:
    void layoutChanged(VLLayout layout);
    // The voxel under the pointer; empty outside the volume.
    void probed(const QString &text);
    void statusMessage(const QString &message);

private:
    void connectSingleView();
    void connectMprView();
    void stepSlider(int steps);
    bool stepMprPane();
    void windowFromRenderer();
    void showDocumentWindow();
    void probeSingleView(QPointF pixel);
    void probeAgain();
    // overText is what lies over the stack at the same point (VLOverlayProbe).
    void showProbe(const QString &text, const QString &overText = QString());
    void pushOverlays();

    QStackedWidget *stack_ = nullptr;
    VLMTKView *view_ = nullptr;
    VLRenderer2D *renderer_ = nullptr;
    VLReadingDocument &document_;
    int documentListener_ = 0;
    bool showingDocumentWindow_ = false;
    QSlider *slider_ = nullptr;
    VLMprView *mprView_ = nullptr;
    VLViewportGrid *grid_ = nullptr;
    VLMeasurementOverlay *measurements_ = nullptr;
    VLViewOverlayState *overlayState_ = nullptr;
    // Whether the multi-planar view took the current volume.
    bool mprHasVolume_ = false;
    VLLayout layout_ = VLLayout::single;
    VLToolMode toolMode_ = VLToolMode::windowLevel;
    std::string modality_;
    // Where the pointer was last seen over the single view, in drawable pixels.
    std::optional<QPointF> pointer_;
};
