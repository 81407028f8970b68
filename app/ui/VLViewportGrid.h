#pragma once

// The side-by-side viewports of the main window: one VLViewportPane per cell
// of a VLViewportLayout, one of them active. The active pane takes the
// reader's scrolling; the others follow it through VLViewportLink while
// linking is on, and draw where its plane cuts theirs (VLReferenceLine).
// Stacks are opened on a worker through VLVolumeSource, as the series
// browser opens them; a stack that cannot be read any more leaves its pane
// saying why and the others as they are.

#include "VLViewportLayout.h"
#include "VLViewportLink.h"
#include "VLViewportStacks.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class VLReadingDocument;
class VLViewportPane;

class VLViewportGrid : public QWidget {
    Q_OBJECT

public:
    // What a worker brings back for one pane.
    struct Opening {
        VLOpenResult result;
        VLViewportStacks::Identity identity;
    };

    // The document gives the first pane what the single view shows, and
    // the stacks it scanned; it must outlive the grid.
    VLViewportGrid(VLReadingDocument &document, QWidget *parent = nullptr);
    ~VLViewportGrid() override;

    const VLViewportLayout &viewportLayout() const { return layout_; }
    // The panes of the layout, in reading order (panes of a larger layout
    // chosen before are kept, hidden, with what they showed).
    size_t paneCount() const { return layout_.count(); }
    VLViewportPane *pane(size_t index) const;
    size_t activeIndex() const { return active_; }
    VLViewportPane *activePane() const { return pane(active_); }
    // The pane that fills the grid after a double-click; nothing while all show.
    std::optional<size_t> filledPane() const { return filled_; }
    bool linked() const { return linked_; }
    bool windowsLinked() const { return windowsLinked_; }
    bool firstAndLast() const { return firstAndLast_; }
    // Whether an open for the pane is still under way.
    bool opening(size_t index) const;

    void setViewportLayout(const VLViewportLayout &layout);
    // The first pane takes what the document shows, when it shows nothing yet.
    void showDocumentInFirstPane();
    // The active pane takes what the document shows (a study just opened).
    void showDocumentInActivePane();
    void openInPane(size_t index, const QString &path, const QString &seriesUID, int stack);
    void setActive(size_t index);
    // Moves the active pane's slice, within its slices, and links the others.
    void stepActive(int steps);
    // The active pane's next slice, back to its first after its last (cine).
    bool stepActiveRound();
    void fitActive();
    // A window chosen for the active pane (a preset, the file's window);
    // panes of its modality follow while windows are linked.
    void setActiveWindow(qint64 level, qint64 width);

public slots:
    void openInActive(const QString &path, const QString &seriesUID, int stack);
    void nextPane(bool backwards = false);
    void toggleFill(size_t index);
    void setLinked(bool linked);
    void setWindowsLinked(bool linked);
    void setFirstAndLast(bool shown);

signals:
    // A study of a kind seen before was opened while the viewports show:
    // the layout the reader chose for it then, before its stacks are placed.
    void layoutRecalled(const VLViewportLayout &layout);
    void statusMessage(const QString &message);
    void activeChanged(size_t index);
    // A pane has shown a stack (or failed to).
    void paneFilled(size_t index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    VLViewportPane *addPane();
    void connectPane(VLViewportPane *pane);
    size_t indexOf(const QObject *pane) const;
    void placePanes();
    void showDocument(size_t index);
    void opened(size_t index, Opening opening, const VLViewport &asked);
    std::vector<VLViewport> viewports() const;
    // After the active pane changed: the others follow, the lines move.
    void follow();
    void showReferenceLines();
    void restartLink();
    // The layout and what each pane shows, for the next study of this kind.
    void rememberArrangement();
    // The arrangement kept for the kind of study the document just listed.
    void recallArrangement();

    VLReadingDocument &document_;
    VLViewportLayout layout_;
    std::vector<VLViewportPane *> panes_;
    std::vector<QFutureWatcher<Opening> *> openings_;
    size_t active_ = 0;
    std::optional<size_t> filled_;
    VLViewportLink link_;
    bool linked_ = true;
    bool windowsLinked_ = false;
    bool firstAndLast_ = false;
    // Each pane's body part, with its modality the kind of study.
    std::vector<std::string> bodyParts_;
    int documentListener_ = 0;
    // Stacks are being placed as remembered: the study's own first volume
    // does not take the active pane, and nothing is remembered meanwhile.
    bool arranged_ = false;
    bool recalling_ = false;
};
