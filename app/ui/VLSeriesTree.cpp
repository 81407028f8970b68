#include "VLSeriesTree.h"

#include <QMimeData>

VLSeriesTree::VLSeriesTree(int pathRole, int seriesUIDRole, int stackRole, QWidget *parent)
    : QTreeWidget(parent), pathRole_(pathRole), seriesUIDRole_(seriesUIDRole), stackRole_(stackRole)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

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
    for (const QTreeWidgetItem *item : items)
        if (QMimeData *data = stackMimeData(item))
            return data;
    return nullptr;
}

Qt::DropActions VLSeriesTree::supportedDropActions() const { return Qt::CopyAction; }
