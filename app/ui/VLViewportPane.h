#pragma once

// One side-by-side viewport on screen: its own interactive view and 2D
// renderer, the stack it shows (VLViewport) and what is painted over it —
// the corner texts, patient directions and scale bar of the single view,
// the reference lines other viewports ask for, and a frame when it is the
// active one. It reports what the reader does to it (a press, a wheel step,
// a double-click, Tab, a stack dropped from the series browser) and leaves
// the reaction to its grid; left-drag window level and width and zoom and
// pan act on it directly and are reported as changes.

#include "VLReferenceLine.h"
#include "VLViewport.h"
#include "VLVolumeSource.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class VLMTKView;
class VLRenderer2D;

class VLViewportPane : public QWidget {
    Q_OBJECT

public:
    // The stack format a series browser's drag carries: three lines of
    // UTF-8, the path the study was opened from, the series UID, the stack.
    static const char *const stackMimeType;

    // The renderer starts on initial (never loading a volume of its own);
    // the pane stays empty until show().
    VLViewportPane(std::shared_ptr<const VLData> initial, QWidget *parent = nullptr);

    VLMTKView *view() const { return view_; }
    VLRenderer2D *renderer() const { return renderer_; }
    // What it shows, with the slice, window and camera on screen now.
    VLViewport viewport() const;
    const VLOpenedVolume &opened() const { return opened_; }
    const std::vector<VLReferenceSegment> &referenceLines() const { return lines_; }
    bool isActive() const { return active_; }
    // The note shown instead of an image; empty while it shows one.
    QString note() const;
    // The texts over the image: top-left, top-right, bottom-left, bottom-right.
    std::array<QStringList, 4> cornerTexts() const;

    void show(VLOpenedVolume opened, VLViewport viewport);
    // Why the stack cannot be shown: the image goes, the reason stays.
    void showProblem(const VLViewport &viewport, const QString &problem);
    void setActive(bool active);
    // Takes what linking changed (slice, window, camera and how it is linked).
    void follow(const VLViewport &viewport);
    void setSlice(size_t slice);
    void setReferenceLines(std::vector<VLReferenceSegment> lines);

signals:
    void pressed();
    void wheelStepped(int steps);
    void doubleClicked();
    void tabbed(bool backwards);
    void stackDropped(const QString &path, const QString &seriesUID, int stack);
    // The reader changed the window or the camera of this pane.
    void windowChanged();
    void cameraChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool viewEvent(QEvent *event);
    bool dropEvent(QEvent *event);
    void paintOverlay();
    void paintLines(QPainter &painter);

    VLMTKView *view_ = nullptr;
    VLRenderer2D *renderer_ = nullptr;
    QWidget *overlay_ = nullptr;
    VLViewport viewport_;
    VLOpenedVolume opened_;
    std::vector<VLReferenceSegment> lines_;
    bool active_ = false;
    // A window that the pane hands its renderer is not the reader's change.
    bool applying_ = false;
    std::pair<qint64, qint64> shownWindow_{0, 0};
};
