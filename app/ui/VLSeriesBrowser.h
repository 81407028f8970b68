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
// A double-click or Enter on a stack emits stackActivated; a stack row can
// be dragged onto a viewport (VLSeriesTree). The segmentations and structure
// sets among a listed path's files are found after its stacks are listed and
// shown under the series they reference; a double-click on one emits
// overlayActivated.
//
// Several studies may be listed at once, each opened from its own path: they
// are grouped by patient (the patient on view first), a patient's studies
// newest first. A study of another patient than the one on view is shown in
// a warning colour, and its tooltip says so.

#include "VLOverlayObject.h"
#include "VLReadingDocument.h"
#include "VLStack.h"

#include <QDockWidget>
#include <QHash>
#include <QIcon>
#include <QThreadPool>

#include <optional>
#include <string>

#include <vector>

class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

class VLSeriesBrowser : public QDockWidget {
    Q_OBJECT

public:
    enum Column { SeriesColumn, ModalityColumn, DescriptionColumn, SlicesColumn, SizeColumn, SpacingColumn };
    // Where the rows keep their identity: a study row its UID, a stack row
    // its series UID and its index within the series.
    // Every row keeps the path its study was opened from.
    enum Role { StudyUIDRole = Qt::UserRole, SeriesUIDRole, StackRole, PathRole, PatientRole, OtherPatientRole };
    static constexpr int thumbnailSize = 48;

    explicit VLSeriesBrowser(QWidget *parent = nullptr);
    ~VLSeriesBrowser() override;

    QTreeWidget *tree() const { return tree_; }
    // The file, folder or DICOMDIR the list shows (the first, of several).
    const QString &path() const { return path_; }
    // The path a row's study was opened from.
    static QString pathOf(const QTreeWidgetItem *item);
    // The study row of a study opened from path; null when it is not listed.
    QTreeWidgetItem *studyItemFor(const QString &path, const QString &studyUID) const;
    // The study of the row selected (a study row, or a stack row's study).
    QTreeWidgetItem *selectedStudy() const;
    // Whether a study row is marked as another patient's than the one on view.
    static bool isOtherPatient(const QTreeWidgetItem *study);
    // What dragging a stack row carries (see VLSeriesTree); the caller owns it.
    QMimeData *mimeData(const QTreeWidgetItem *item) const;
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
    // Lists every source, grouped by patient, then study, newest first.
    void showCatalogue(const std::vector<VLCatalogueSource> &sources);
    // The patient of the volume on view (VLHeaderRecord::patientKey: its name
    // and ID as the files give them);
    // nothing for a volume without one, which marks no study.
    void setPatientOnView(const std::optional<std::string> &patient);
    void clear();

signals:
    void stackActivated(const QString &chosenPath, const QString &seriesUID, int stack);
    // A listing is complete (thumbnails may still be on their way).
    void stacksListed(int count);
    // A stack's thumbnail is in place.
    void thumbnailShown(const QString &seriesUID, int stack);
    // The segmentations and structure sets of a listed path are in place.
    void overlaysListed(const QString &path, int count);
    // A segmentation or structure set row was double-clicked: its file, and
    // the series UID it references (empty when none).
    void overlayActivated(const QString &overlayPath, const QString &seriesUID);

private:
    void setUpTree();
    void forgetListing();
    QTreeWidgetItem *studyItem(const QString &path, const VLStack &stack);
    QTreeWidgetItem *addStack(QTreeWidgetItem *study, const VLStack &stack);
    void markPreferred(const std::vector<VLStack> &stacks);
    void markOtherPatients();
    void requestThumbnail(const QString &path, const VLStack &stack);
    void listOverlays(const QString &path, const std::vector<VLStack> &stacks);
    void showThumbnail(quint64 listing, const QString &path, const QString &seriesUID, int stack,
                       const QImage &image);
    QTreeWidgetItem *stackItem(const QString &path, const QString &seriesUID, int stack) const;
    QList<QTreeWidgetItem *> studies() const;
    void activate(QTreeWidgetItem *item);

    QTreeWidget *tree_ = nullptr;
    QString path_;
    std::optional<QString> patientOnView_;
    // Thumbnails already made, by path, series and stack: a study added
    // beside the others does not make theirs again.
    QHash<QString, QIcon> thumbnails_;
    // The segmentations and structure sets found under each listed path.
    QHash<QString, std::vector<VLOverlayObject>> overlays_;
    QString preferredUID_;
    int preferredStack_ = -1;
    // Counts listings and scans; a result carries the count it was asked under.
    quint64 listing_ = 0;
    QThreadPool pool_;
};
