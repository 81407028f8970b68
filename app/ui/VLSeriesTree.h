#pragma once

// The series browser's list. A stack row can be dragged onto a viewport: the
// drag carries the path its study was opened from, the series UID and the
// stack index as three lines of UTF-8 text, so that a viewport opens it
// through the same source as a double-click would.

#include <QTreeWidget>

class VLSeriesTree : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr const char *stackMimeType = "application/x-vlview-stack";
    // Where a row keeps its path, series UID and stack index.
    VLSeriesTree(int pathRole, int seriesUIDRole, int stackRole, QWidget *parent = nullptr);

    // What dragging item carries; null for a row that is not a stack. The
    // caller owns it.
    QMimeData *stackMimeData(const QTreeWidgetItem *item) const;

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    Qt::DropActions supportedDropActions() const override;

private:
    int pathRole_;
    int seriesUIDRole_;
    int stackRole_;
};
