/*
 * Lists segmentations and structure sets among the study and stack rows of a tree, and turns stack
 * rows into drags. Rows are told apart by their data alone: one with overlayPathRole is an
 * overlay, one with a series UID is a stack. addOverlays asks overlayParent where each overlay
 * belongs, so the stack rows must be in place before it runs. Activating an overlay row emits its
 * file and the series it references.
 */
#include "VLSeriesTree.h"

#include <QMimeData>

namespace {

// The browser's columns: series, modality, description, slices.
enum { seriesColumn, modalityColumn, descriptionColumn, slicesColumn };

QString textOf(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : QString();
}

QString countText(const VLOverlayObject &overlay)
{
    const qulonglong count = overlay.segments;
    if (overlay.modality == "RTSTRUCT")
        return count == 1 ? VLSeriesTree::tr("1 region") : VLSeriesTree::tr("%1 regions").arg(count);
    return count == 1 ? VLSeriesTree::tr("1 segment") : VLSeriesTree::tr("%1 segments").arg(count);
}

} // namespace

VLSeriesTree::VLSeriesTree(int pathRole, int seriesUIDRole, int stackRole, QWidget *parent)
    : QTreeWidget(parent), pathRole_(pathRole), seriesUIDRole_(seriesUIDRole), stackRole_(stackRole)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // Study and stack rows have no overlayPathRole, so activating them emits nothing here.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QVariant file = item ? item->data(seriesColumn, overlayPathRole) : QVariant();
        if (file.isValid())
            emit overlayActivated(file.toString(), item->data(seriesColumn, overlayReferenceRole).toString());
    });
}

// Looks for the parent in three steps: a stack row of the referenced series, else the first row of
// the overlay's study, else a new study row. Only rows opened from the same path count, so a study
// listed from two paths keeps its overlays apart. With several stacks in one series, the first one
// takes the overlay.
QTreeWidgetItem *VLSeriesTree::overlayParent(const QString &path, const VLOverlayObject &overlay, int studyUIDRole)
{
    const QString study = QString::fromStdString(overlay.studyUID);
    const QString series = QString::fromStdString(overlay.referencedSeriesUID);
    QTreeWidgetItem *studyRow = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = topLevelItem(i);
        if (row->data(seriesColumn, pathRole_).toString() != path)
            continue;
        for (int j = 0; j < row->childCount(); ++j) {
            QTreeWidgetItem *stack = row->child(j);
            // Overlay rows added earlier may also be children here, and their missing series UID
            // reads as an empty string. Without the isEmpty test, an overlay that references
            // nothing would be hung under one of them.
            if (!series.isEmpty() && stack->data(seriesColumn, seriesUIDRole_).toString() == series)
                return stack;
        }
        // The study row is only remembered, as the referenced series may still turn up in a later
        // row of this path.
        if (!studyRow && row->data(seriesColumn, studyUIDRole).toString() == study)
            studyRow = row;
    }
    if (studyRow)
        return studyRow;
    // A study with no images under this path: a row of its own, as the
    // browser names studies.
    auto *row = new QTreeWidgetItem(this);
    QStringList parts;
    for (const QString &part : {textOf(overlay.patientName), textOf(overlay.studyDate), textOf(overlay.studyDescription)})
        if (!part.isEmpty())
            parts << part;
    row->setText(seriesColumn, parts.isEmpty() ? tr("Unnamed study") : parts.join(QStringLiteral("  ·  ")));
    // The UID and the path let the next overlay of this study find this row instead of adding
    // another.
    row->setData(seriesColumn, studyUIDRole, study);
    row->setData(seriesColumn, pathRole_, path);
    row->setToolTip(seriesColumn, study);
    row->setFirstColumnSpanned(true);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return row;
}

QList<QTreeWidgetItem *> VLSeriesTree::addOverlays(const QString &path, const std::vector<VLOverlayObject> &overlays,
                                                   int studyUIDRole)
{
    QList<QTreeWidgetItem *> added;
    for (const VLOverlayObject &overlay : overlays) {
        QTreeWidgetItem *parent = overlayParent(path, overlay, studyUIDRole);
        auto *item = new QTreeWidgetItem(parent);
        item->setText(seriesColumn, overlay.seriesNumber ? QString::number(*overlay.seriesNumber) : QStringLiteral("–"));
        item->setText(modalityColumn, QString::fromStdString(overlay.modality));
        item->setText(descriptionColumn, textOf(overlay.description));
        item->setText(slicesColumn, countText(overlay));
        item->setTextAlignment(slicesColumn, Qt::AlignRight | Qt::AlignVCenter);
        const QString file = QString::fromStdU16String(overlay.path.u16string());
        const QString reference = QString::fromStdString(overlay.referencedSeriesUID);
        item->setData(seriesColumn, overlayPathRole, file);
        item->setData(seriesColumn, overlayReferenceRole, reference);
        // No series UID is stored under seriesUIDRole_, so stackMimeData gives null for this row
        // and it cannot be dragged as a stack. The referenced series has its own role for that
        // reason.
        item->setData(seriesColumn, pathRole_, path);
        const QString tip = reference.isEmpty()
                                ? tr("%1\nReferences no series").arg(file)
                                : tr("%1\nDrawn over series %2; double-click to open it there").arg(file, reference);
        for (int column = 0; column < columnCount(); ++column)
            item->setToolTip(column, tip);
        parent->setExpanded(true);
        added << item;
    }
    return added;
}

// Walks the tree level by level through a queue, so overlays directly under a study come before
// those under a stack.
QList<QTreeWidgetItem *> VLSeriesTree::overlayItems() const
{
    QList<QTreeWidgetItem *> found;
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        rows << topLevelItem(i);
    while (!rows.isEmpty()) {
        QTreeWidgetItem *row = rows.takeFirst();
        if (row->data(seriesColumn, overlayPathRole).isValid())
            found << row;
        for (int i = 0; i < row->childCount(); ++i)
            rows << row->child(i);
    }
    return found;
}

// The order of the three lines, path, series UID and stack index, is the format a drop target
// reads, so both ends must change together. A null item or a row without a series UID gives null.
QMimeData *VLSeriesTree::stackMimeData(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const QVariant uid = item->data(0, seriesUIDRole_);
    if (!uid.isValid())
        return nullptr;
    const QString text = QStringList{item->data(0, pathRole_).toString(), uid.toString(),
                                     QString::number(item->data(0, stackRole_).toInt())}
                             .join(QLatin1Char('\n'));
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(stackMimeType), text.toUtf8());
    return data;
}

QStringList VLSeriesTree::mimeTypes() const { return {QString::fromLatin1(stackMimeType)}; }

// One stack goes to one viewport: a drag of several rows carries the first.
QMimeData *VLSeriesTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Rows that are not stacks are skipped, so a selected study ahead of a stack does not block
    // the drag. With no stack among the rows the result is null and Qt starts no drag.
    for (const QTreeWidgetItem *item : items)
        if (QMimeData *data = stackMimeData(item))
            return data;
    return nullptr;
}

Qt::DropActions VLSeriesTree::supportedDropActions() const { return Qt::CopyAction; }
