#pragma once

// The series browser's list. A stack row can be dragged onto a viewport: the
// drag carries the path its study was opened from, the series UID and the
// stack index as three lines of UTF-8 text, so that a viewport opens it
// through the same source as a double-click would.
//
// Segmentations and structure sets are listed under the stack row of the
// series they reference, or under their study's row when that series is not
// listed; a double-click or Enter on one emits overlayActivated, to open it
// over that series. They are not stacks: they cannot be dragged.

#include "VLOverlayObject.h"

#include <QTreeWidget>

#include <vector>

class VLSeriesTree : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr const char *stackMimeType = "application/x-vlview-stack";
    // Where a row keeps its path, series UID and stack index.
    VLSeriesTree(int pathRole, int seriesUIDRole, int stackRole, QWidget *parent = nullptr);

    // Where an overlay row keeps its file and the series it references.
    static constexpr int overlayPathRole = Qt::UserRole + 64;
    static constexpr int overlayReferenceRole = Qt::UserRole + 65;

    // What dragging item carries; null for a row that is not a stack. The
    // caller owns it.
    QMimeData *stackMimeData(const QTreeWidgetItem *item) const;

    // Lists the overlays found under path beside the rows of its studies;
    // studyUIDRole is where a study row keeps its UID. Returns the rows added.
    QList<QTreeWidgetItem *> addOverlays(const QString &path, const std::vector<VLOverlayObject> &overlays,
                                         int studyUIDRole);
    // The overlay rows listed.
    QList<QTreeWidgetItem *> overlayItems() const;

signals:
    // An overlay row was double-clicked or entered: its file, and the series
    // it is drawn over (empty when it references none).
    void overlayActivated(const QString &overlayPath, const QString &seriesUID);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    Qt::DropActions supportedDropActions() const override;

private:
    QTreeWidgetItem *overlayParent(const QString &path, const VLOverlayObject &overlay, int studyUIDRole);

    int pathRole_;
    int seriesUIDRole_;
    int stackRole_;
};
