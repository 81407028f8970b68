#pragma once

// The series browser: a dock beside the 2D view listing what was opened as a
// tree, the studies (patient, date, description) and under each its stacks
// (series number, modality, description, slices, size, spacing), each with a
// thumbnail of its middle slice. The stack the viewer opens first is current.
//
// Scanning and thumbnails run on the browser's own one-thread pool, so the
// GUI thread never waits and a load running at the same time keeps the
// machine's other threads. A newer listing makes older results stale: they are
// dropped when they arrive.
//
// A double-click or Enter on a stack emits stackActivated.

#include "VLStack.h"

#include <QDockWidget>
#include <QThreadPool>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class VLSeriesBrowser : public QDockWidget {
    Q_OBJECT

public:
    enum Column { SeriesColumn, ModalityColumn, DescriptionColumn, SlicesColumn, SizeColumn, SpacingColumn };
    // Where the rows keep their identity: a study row its UID, a stack row
    // its series UID and its index within the series.
    enum Role { StudyUIDRole = Qt::UserRole, SeriesUIDRole, StackRole };
    static constexpr int thumbnailSize = 48;

    explicit VLSeriesBrowser(QWidget *parent = nullptr);
    ~VLSeriesBrowser() override;

    QTreeWidget *tree() const { return tree_; }
    // The file, folder or DICOMDIR the list shows.
    const QString &path() const { return path_; }
    // The row of a stack; null when it is not listed.
    QTreeWidgetItem *itemFor(const QString &seriesUID, int stack) const;
    // The stacks listed of a series; 0 when it is not listed.
    int stackCount(const QString &seriesUID) const;
    // Whether this is the stack a plain open of path() shows.
    bool isPreferred(const QString &seriesUID, int stack) const;

public slots:
    // Scans path off the GUI thread, then lists what it found.
    void showScanOf(const QString &path);
    void showStacks(const QString &path, const std::vector<VLStack> &stacks);
    void clear();

signals:
    void stackActivated(const QString &chosenPath, const QString &seriesUID, int stack);
    // A listing is complete (thumbnails may still be on their way).
    void stacksListed(int count);
    // A stack's thumbnail is in place.
    void thumbnailShown(const QString &seriesUID, int stack);

private:
    void setUpTree();
    void forgetListing();
    QTreeWidgetItem *studyItem(const VLStack &stack);
    QTreeWidgetItem *addStack(QTreeWidgetItem *study, const VLStack &stack);
    void markPreferred(const std::vector<VLStack> &stacks);
    void requestThumbnail(const VLStack &stack);
    void showThumbnail(quint64 listing, const QString &seriesUID, int stack, const QImage &image);
    void activate(QTreeWidgetItem *item);

    QTreeWidget *tree_ = nullptr;
    QString path_;
    QString preferredUID_;
    int preferredStack_ = -1;
    // Counts listings and scans; a result carries the count it was asked under.
    quint64 listing_ = 0;
    QThreadPool pool_;
};
