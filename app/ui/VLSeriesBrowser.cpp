/*
 * Lists the stacks of one or more opened paths as a tree of studies with their stacks, then fills
 * in thumbnails and overlays as they are read. Slow work runs on a pool of one thread, and its
 * results come back to the browser's own thread, where the tree is changed. Each listing has a
 * number: work captures it when started, and a result whose number is no longer current is
 * dropped. Thumbnails and overlays are cached by path, so adding a study does not read the others
 * again. Rows carry path, series UID and stack number as item data, and lookups and activation
 * work from those.
 */
#include "VLSeriesBrowser.h"

#include "VLOverlayScan.h"
#include "VLSeriesScan.h"
#include "VLSeriesThumbnail.h"
#include "VLSeriesTree.h"
#include "VLVolumeNames.h"

#include <QDate>
#include <QHeaderView>
#include <QPalette>
#include <QPixmap>
#include <QSet>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <map>
#include <set>

namespace {

// An absent value becomes an empty string, which callers treat as nothing to show.
QString textOf(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : QString();
}

// DICOM dates are "YYYYMMDD"; anything else is shown as stored.
QString dateText(const std::optional<std::string> &date)
{
    const QString stored = textOf(date);
    // "20240301" becomes "2024-03-01"; text that does not parse as a whole date, such as "202403",
    // stays as it is.
    const QDate parsed = QDate::fromString(stored, QStringLiteral("yyyyMMdd"));
    return parsed.isValid() ? parsed.toString(Qt::ISODate) : stored;
}

QString studyText(const VLHeaderRecord &first)
{
    QStringList parts;
    for (const QString &part : {textOf(first.patientName), dateText(first.studyDate), textOf(first.studyDescription)})
        if (!part.isEmpty())
            parts << part;
    // Empty parts are left out before joining, so a missing name or date leaves no stray
    // separator.
    return parts.isEmpty() ? VLSeriesBrowser::tr("Unnamed study") : parts.join(QStringLiteral("  ·  "));
}

// The series number, and for a series split into several stacks which one:
// its image type when that tells the stacks apart ("201 · P"), else its number.
QString seriesText(const VLStack &stack, bool byImageType)
{
    const std::optional<int64_t> &number = stack.first().seriesNumber;
    const QString text = number ? QString::number(*number) : QStringLiteral("–");
    const std::optional<QString> mark = VLVolumeNames::imageTypeMark(stack);
    // A stack without a mark falls through to its number, even when naming by image type was asked
    // for.
    if (byImageType && mark)
        return QStringLiteral("%1 · %2").arg(text, *mark);
    // The index counts from 0 and the text from 1: the first stack of series 201 reads "201" and
    // the second "201 · 2".
    return stack.index == 0 ? text : QStringLiteral("%1 · %2").arg(text).arg(stack.index + 1);
}

// The series whose stacks each have an image type of their own: their
// stacks are named by it. A series with two stacks of one type (two
// orientations, say) keeps the stack numbers.
std::set<std::string> seriesByImageType(const std::vector<VLStack> &stacks)
{
    std::map<std::string, QStringList> marks;
    std::set<std::string> unmarked;
    for (const VLStack &stack : stacks) {
        if (stack.slices.empty())
            continue;
        if (const std::optional<QString> mark = VLVolumeNames::imageTypeMark(stack))
            marks[stack.seriesUID].append(*mark);
        else
            unmarked.insert(stack.seriesUID);
    }
    std::set<std::string> named;
    for (const auto &[uid, kinds] : marks)
        if (kinds.size() >= 2 && !unmarked.count(uid) && QSet<QString>(kinds.begin(), kinds.end()).size() == kinds.size())
            named.insert(uid);
    return named;
}

// Path text is the key that groups, caches and rows are compared by, so it is made in this one
// way. UTF-16 matches the conversion used when a QString is turned back into a path, so names
// survive the round trip.
QString pathText(const std::filesystem::path &path) { return QString::fromStdU16String(path.u16string()); }

// The path comes first and ends at a newline, because showCatalogue cuts it back out of the key to
// drop the thumbnails of paths no longer listed.
QString thumbnailKey(const QString &path, const QString &seriesUID, int stack)
{
    return QStringLiteral("%1\n%2\n%3").arg(path, seriesUID).arg(stack);
}

// The stacks of one study as opened from one path, in the order found.
struct StudyGroup {
    QString path;
    // Points into the sources given to studyGroups, so a group must not outlive them. Holds at
    // least one stack once built, which patient() and date() rely on when they take the front one.
    std::vector<const VLStack *> stacks;
    std::set<std::string> byImageType;
    std::string patient() const { return stacks.front()->first().patientKey().value_or(std::string()); }
    // Date and time as written (YYYYMMDD, HHMMSS.FFFFFF) sort as text.
    std::string date() const
    {
        const VLHeaderRecord &first = stacks.front()->first();
        // Without a date the time is ignored too, and the study counts as undated. With a date but
        // no time the text is shorter, so it sorts as older than a timed study of the same day.
        return first.studyDate ? *first.studyDate + first.studyTime.value_or(std::string()) : std::string();
    }
};

std::vector<StudyGroup> studyGroups(const std::vector<VLCatalogueSource> &sources)
{
    std::vector<StudyGroup> groups;
    for (const VLCatalogueSource &source : sources) {
        const QString path = pathText(source.path);
        // Worked out per source, over all its stacks, so the same series opened from two paths is
        // judged separately in each.
        const std::set<std::string> byImageType = seriesByImageType(source.stacks);
        for (const VLStack &stack : source.stacks) {
            // A stack without slices has no first header to read, so it is kept out of the groups
            // and gets no row.
            if (stack.slices.empty())
                continue;
            auto found = std::find_if(groups.begin(), groups.end(), [&](const StudyGroup &group) {
                // Both path and study UID must match: one study opened from two folders makes two
                // groups, and so two rows.
                return group.path == path && group.stacks.front()->studyUID == stack.studyUID;
            });
            if (found == groups.end())
                found = groups.insert(groups.end(), StudyGroup{path, {}, byImageType});
            found->stacks.push_back(&stack);
        }
    }
    // By patient, then newest first; a study without a date after the dated.
    std::stable_sort(groups.begin(), groups.end(), [](const StudyGroup &a, const StudyGroup &b) {
        if (a.patient() != b.patient())
            return a.patient() < b.patient();
        // Reached when just one of the two may lack a date: the dated one goes first. Stable
        // sorting leaves studies equal in patient, date and time in the order they were opened.
        if (a.date().empty() != b.date().empty())
            return b.date().empty();
        return a.date() > b.date();
    });
    return groups;
}

QString spacingText(const std::array<double, 3> &spacing)
{
    // Four significant digits with trailing zeros dropped: 0.48828 reads "0.4883" and 5.0 reads
    // "5".
    return QStringLiteral("%1 × %2 × %3")
        .arg(spacing[0], 0, 'g', 4)
        .arg(spacing[1], 0, 'g', 4)
        .arg(spacing[2], 0, 'g', 4);
}

} // namespace

VLSeriesBrowser::VLSeriesBrowser(QWidget *parent) : QDockWidget(tr("Series Browser"), parent)
{
    setObjectName(QStringLiteral("seriesBrowser"));
    // One thread means queued work runs one piece at a time, in the order asked for, instead of
    // several reads competing for the disk.
    pool_.setMaxThreadCount(1);
    // tree_ is made as a VLSeriesTree here, which is what makes the static casts elsewhere in this
    // class valid.
    tree_ = new VLSeriesTree(PathRole, SeriesUIDRole, StackRole, this);
    setUpTree();
    setWidget(tree_);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { activate(item); });
    connect(static_cast<VLSeriesTree *>(tree_), &VLSeriesTree::overlayActivated, this,
            &VLSeriesBrowser::overlayActivated);
}

void VLSeriesBrowser::setUpTree()
{
    tree_->setHeaderLabels(
        {tr("Series"), tr("Modality"), tr("Description"), tr("Slices"), tr("Size"), tr("Spacing (mm)")});
    tree_->setIconSize(QSize(thumbnailSize, thumbnailSize));
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(10);
    // A double click is left to activate a row; it does not also fold or unfold the study.
    tree_->setExpandsOnDoubleClick(false);
    // The columns follow their contents, thumbnails included, as rows come and go.
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    // The window's light text needs a dark list under it.
    QPalette palette = tree_->palette();
    // darker(160) divides the brightness by 1.6, so a window colour of brightness 64 gives a list
    // background of 40.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window).darker(160));
    tree_->setPalette(palette);
}

// Queued work is dropped; the pool's destructor waits for the one running.
VLSeriesBrowser::~VLSeriesBrowser() { pool_.clear(); }

void VLSeriesBrowser::showScanOf(const QString &path)
{
    // Must come before listing_ is read below, as it starts the new listing number the scan is
    // tied to.
    forgetListing();
    path_ = path;
    const quint64 listing = listing_;
    const std::filesystem::path chosen(path.toStdU16String());
    QtConcurrent::run(&pool_, [chosen] { return VLSeriesScan::scan(chosen); })
        .then(this, [this, listing, path](const std::vector<VLStack> &stacks) {
            // Another path may have been chosen while the scan ran. If the scan began as listing 4
            // and listing_ is now 5, its stacks are ignored.
            if (listing == listing_)
                showStacks(path, stacks);
        });
}

void VLSeriesBrowser::showStacks(const QString &path, const std::vector<VLStack> &stacks)
{
    showCatalogue({VLCatalogueSource{std::filesystem::path(path.toStdU16String()), stacks}});
}

void VLSeriesBrowser::showCatalogue(const std::vector<VLCatalogueSource> &sources)
{
    // A study added beside the others keeps the reader's place in the list.
    const QTreeWidgetItem *current = tree_->currentItem();
    // Copied out as values, because forgetListing deletes the rows and current must not be used
    // after it.
    const QString keptPath = current ? pathOf(current) : QString();
    const QString keptUID = current ? current->data(SeriesColumn, SeriesUIDRole).toString() : QString();
    const int keptStack = current ? current->data(SeriesColumn, StackRole).toInt() : -1;
    forgetListing();
    path_ = sources.empty() ? QString() : pathText(sources.front().path);
    QSet<QString> listedPaths;
    for (const VLCatalogueSource &source : sources)
        listedPaths.insert(pathText(source.path));
    // Caches outlive the listing, but only for paths still in it; this keeps them from growing
    // with each study opened and closed.
    for (auto it = thumbnails_.begin(); it != thumbnails_.end();)
        it = listedPaths.contains(it.key().section(QLatin1Char('\n'), 0, 0)) ? std::next(it) : thumbnails_.erase(it);
    for (auto it = overlays_.begin(); it != overlays_.end();)
        it = listedPaths.contains(it.key()) ? std::next(it) : overlays_.erase(it);
    size_t count = 0;
    for (const StudyGroup &group : studyGroups(sources)) {
        // Groups are already sorted, and rows are appended, so the order of the groups is the
        // order on screen.
        QTreeWidgetItem *study = studyItem(group.path, *group.stacks.front());
        for (const VLStack *stack : group.stacks) {
            QTreeWidgetItem *item = addStack(study, *stack);
            // addStack names a row by stack number, as it does not know the other stacks; the
            // image type replaces that here where it tells the series' stacks apart.
            if (group.byImageType.count(stack->seriesUID))
                item->setText(SeriesColumn, seriesText(*stack, true));
            // The row has to exist first: a cached thumbnail is set on it at once, not later.
            requestThumbnail(group.path, *stack);
        }
    }
    for (const VLCatalogueSource &source : sources)
        count += source.stacks.size();
    // Runs after the stack rows are in and after the thumbnails are queued, so on the single
    // thread the thumbnails are read first.
    for (const VLCatalogueSource &source : sources)
        listOverlays(pathText(source.path), source.stacks);
    tree_->expandAll();
    markOtherPatients();
    // Only a stack row is kept, and only when several sources are listed. A study row has no
    // series UID, so selecting one before leads to the preferred stack instead.
    QTreeWidgetItem *kept = sources.size() > 1 && listedPaths.contains(keptPath)
                                ? (keptUID.isEmpty() ? nullptr : stackItem(keptPath, keptUID, keptStack))
                                : nullptr;
    if (!sources.empty())
        markPreferred(sources.front().stacks);
    // After markPreferred, which makes the preferred stack current; the reader's own choice has to
    // win over it.
    if (kept)
        tree_->setCurrentItem(kept);
    emit stacksListed(static_cast<int>(count));
}

void VLSeriesBrowser::clear()
{
    // Besides the rows this drops both caches, which forgetListing leaves alone so that
    // showCatalogue can reuse them.
    forgetListing();
    path_.clear();
    thumbnails_.clear();
    overlays_.clear();
}

// Only the files no stack holds are read, on the browser's own thread; a
// path listed before shows what was found then.
void VLSeriesBrowser::listOverlays(const QString &path, const std::vector<VLStack> &stacks)
{
    if (const auto found = overlays_.constFind(path); found != overlays_.cend()) {
        // The cached way adds the rows at once and does not emit overlaysListed; that signal comes
        // only after an actual read.
        static_cast<VLSeriesTree *>(tree_)->addOverlays(path, *found, StudyUIDRole);
        return;
    }
    const quint64 listing = listing_;
    const std::filesystem::path chosen(path.toStdU16String());
    // Path and stacks are captured by copy, as the caller's may be gone by the time the worker
    // gets to them.
    QtConcurrent::run(&pool_, [chosen, stacks] { return VLOverlayScan::beside(chosen, stacks); })
        .then(this, [this, listing, path](const std::vector<VLOverlayObject> &overlays) {
            if (listing != listing_)
                return;
            // An empty result is stored too, so a path with no overlays is not read again with
            // each new listing.
            overlays_.insert(path, overlays);
            static_cast<VLSeriesTree *>(tree_)->addOverlays(path, overlays, StudyUIDRole);
            // These rows arrive after showCatalogue has coloured the list, so the marking is run
            // again to cover them.
            markOtherPatients();
            emit overlaysListed(path, static_cast<int>(overlays.size()));
        });
}

// Results still on their way belong to the old listing and are dropped.
void VLSeriesBrowser::forgetListing()
{
    // Clearing the pool removes only work not yet started. Work already running finishes, and the
    // changed number is what makes its result be ignored.
    ++listing_;
    pool_.clear();
    tree_->clear();
    preferredUID_.clear();
    // Stack numbers start at 0, so -1 matches no stack until a preferred one is found.
    preferredStack_ = -1;
}

QTreeWidgetItem *VLSeriesBrowser::studyItem(const QString &path, const VLStack &stack)
{
    const QString uid = QString::fromStdString(stack.studyUID);
    // Reuses the row when path and UID are both the same, so a study is not listed twice under one
    // path.
    if (QTreeWidgetItem *listed = studyItemFor(path, uid))
        return listed;
    auto *study = new QTreeWidgetItem(tree_);
    study->setText(SeriesColumn, studyText(stack.first()));
    study->setData(SeriesColumn, StudyUIDRole, uid);
    study->setData(SeriesColumn, PathRole, path);
    // Compared as text with the patient on view; a study without a patient key is stored as an
    // empty string.
    study->setData(SeriesColumn, PatientRole, textOf(stack.first().patientKey()));
    study->setToolTip(SeriesColumn, uid);
    study->setFirstColumnSpanned(true);
    // Selectable, so that File ▸ Close Study knows which one is meant.
    study->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QFont bold = study->font(SeriesColumn);
    bold.setBold(true);
    study->setFont(SeriesColumn, bold);
    return study;
}

QTreeWidgetItem *VLSeriesBrowser::addStack(QTreeWidgetItem *study, const VLStack &stack)
{
    const VLHeaderRecord &first = stack.first();
    auto *item = new QTreeWidgetItem(study);
    item->setText(SeriesColumn, seriesText(stack, false));
    item->setText(ModalityColumn, QString::fromStdString(first.modality));
    item->setText(DescriptionColumn, textOf(first.seriesDescription));
    // A stack of several volumes counts them; the slices of each are in the tip.
    const QString volumes = VLVolumeNames::count(stack);
    item->setText(SlicesColumn, volumes.isEmpty() ? QString::number(stack.slices.size()) : volumes);
    item->setText(SizeColumn, QStringLiteral("%1 × %2").arg(first.columns).arg(first.rows));
    item->setText(SpacingColumn, spacingText(stack.spacing));
    item->setTextAlignment(SlicesColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(SeriesColumn, SeriesUIDRole, QString::fromStdString(stack.seriesUID));
    item->setData(SeriesColumn, StackRole, static_cast<int>(stack.index));
    // Copied from the study so that a stack row can be activated or looked up without going
    // through its parent.
    item->setData(SeriesColumn, PathRole, study->data(SeriesColumn, PathRole));
    const QString notice = stack.notice.empty() ? QString() : QStringLiteral("\n") + QString::fromStdString(stack.notice);
    const QString each = volumes.isEmpty() ? QString() : tr("\n%n slice(s) each", nullptr, int(stack.depth()));
    // Set on each column, so the tip appears wherever the pointer rests on the row. It holds the
    // UID, then the slices per volume if there are several volumes, then the stack's notice if it
    // has one.
    for (int column = 0; column < tree_->columnCount(); ++column)
        item->setToolTip(column, QString::fromStdString(stack.seriesUID) + each + notice);
    return item;
}

void VLSeriesBrowser::markPreferred(const std::vector<VLStack> &stacks)
{
    const std::optional<size_t> preferred = VLSeriesScan::preferredStack(stacks);
    // With nothing preferred the current row is left as it is, and the values reset by
    // forgetListing stay.
    if (!preferred)
        return;
    preferredUID_ = QString::fromStdString(stacks[*preferred].seriesUID);
    preferredStack_ = static_cast<int>(stacks[*preferred].index);
    if (QTreeWidgetItem *item = itemFor(preferredUID_, preferredStack_)) {
        tree_->setCurrentItem(item);
        tree_->scrollToItem(item);
    }
}

void VLSeriesBrowser::requestThumbnail(const QString &path, const VLStack &stack)
{
    const QString uid = QString::fromStdString(stack.seriesUID);
    const int index = static_cast<int>(stack.index);
    if (const auto made = thumbnails_.constFind(thumbnailKey(path, uid, index)); made != thumbnails_.cend()) {
        if (QTreeWidgetItem *item = stackItem(path, uid, index))
            item->setIcon(SeriesColumn, *made);
        return;
    }
    // Needs a stack with at least one slice, which studyGroups sees to. Of 120 slices this takes
    // index 60, and of a single slice index 0.
    const VLHeaderRecord &middleSlice = stack.slices[stack.slices.size() / 2];
    const std::filesystem::path middle = middleSlice.path;
    // Path and frame are copied out because the stack may not live until the worker runs. The
    // frame picks the image within a file that holds several.
    const uint32_t frame = middleSlice.frame;
    const quint64 listing = listing_;
    QtConcurrent::run(&pool_, [middle, frame] { return VLSeriesThumbnail::fromFile(middle, thumbnailSize, frame); })
        .then(this, [this, listing, path, uid, index](const QImage &image) {
            showThumbnail(listing, path, uid, index, image);
        });
}

void VLSeriesBrowser::showThumbnail(quint64 listing, const QString &path, const QString &seriesUID, int stack,
                                    const QImage &image)
{
    // The listing is checked before the lookup: a new listing may hold a row with the same path
    // and UID, and a late result must not be put on it.
    QTreeWidgetItem *item = listing == listing_ ? stackItem(path, seriesUID, stack) : nullptr;
    // An image that could not be made is not cached, so the next listing tries again.
    if (!item || image.isNull())
        return;
    // The worker returns a QImage and the pixmap is made here, since QPixmap belongs to the GUI
    // thread.
    const QIcon icon(QPixmap::fromImage(image));
    thumbnails_.insert(thumbnailKey(path, seriesUID, stack), icon);
    item->setIcon(SeriesColumn, icon);
    emit thumbnailShown(seriesUID, stack);
}

// Other patients' studies are told apart in the list itself: comparing with
// the wrong patient's prior is the mistake this warns of.
void VLSeriesBrowser::markOtherPatients()
{
    for (QTreeWidgetItem *study : studies()) {
        // With no patient on view nothing is marked. With one, a study that has no patient key
        // differs from it and is marked as well.
        const bool other =
            patientOnView_.has_value() && study->data(SeriesColumn, PatientRole).toString() != *patientOnView_;
        study->setData(SeriesColumn, OtherPatientRole, other);
        // The empty brush puts back the normal text colour. Both outcomes set colour, tip and
        // role, so this can be run again after any change.
        const QBrush brush = other ? QBrush(QColor(255, 170, 60)) : QBrush();
        const QString uid = study->data(SeriesColumn, StudyUIDRole).toString();
        study->setToolTip(SeriesColumn, other ? tr("%1\nAnother patient than the one on view").arg(uid) : uid);
        study->setForeground(SeriesColumn, brush);
        for (int i = 0; i < study->childCount(); ++i)
            for (int column = 0; column < tree_->columnCount(); ++column)
                study->child(i)->setForeground(column, brush);
    }
}

void VLSeriesBrowser::setPatientOnView(const std::optional<std::string> &patient)
{
    // No value lifts the marking from the whole list, which is not the same as a patient whose key
    // is empty.
    patientOnView_ = patient ? std::optional<QString>(QString::fromStdString(*patient)) : std::nullopt;
    markOtherPatients();
}

bool VLSeriesBrowser::isOtherPatient(const QTreeWidgetItem *study)
{
    // The mark is kept on study rows only; a stack row or null gives false.
    return study && study->data(SeriesColumn, OtherPatientRole).toBool();
}

QList<QTreeWidgetItem *> VLSeriesBrowser::studies() const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        rows << tree_->topLevelItem(i);
    return rows;
}

QString VLSeriesBrowser::pathOf(const QTreeWidgetItem *item)
{
    return item ? item->data(SeriesColumn, PathRole).toString() : QString();
}

QTreeWidgetItem *VLSeriesBrowser::studyItemFor(const QString &path, const QString &studyUID) const
{
    for (QTreeWidgetItem *study : studies())
        if (pathOf(study) == path && study->data(SeriesColumn, StudyUIDRole).toString() == studyUID)
            return study;
    return nullptr;
}

QTreeWidgetItem *VLSeriesBrowser::selectedStudy() const
{
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // An overlay row may lie under a stack row: its study is the top row.
    QTreeWidgetItem *item = selected.front();
    // Climbs to the top however deep the row lies, so a selected study, stack or overlay gives the
    // same answer.
    while (item->parent())
        item = item->parent();
    return item;
}

QMimeData *VLSeriesBrowser::mimeData(const QTreeWidgetItem *item) const
{
    return static_cast<const VLSeriesTree *>(tree_)->stackMimeData(item);
}

// The path is part of the lookup because the same series may be listed under two paths; itemFor
// leaves it out and takes the first match in list order.
QTreeWidgetItem *VLSeriesBrowser::stackItem(const QString &path, const QString &seriesUID, int stack) const
{
    for (QTreeWidgetItem *study : studies()) {
        if (pathOf(study) != path)
            continue;
        for (int j = 0; j < study->childCount(); ++j) {
            QTreeWidgetItem *item = study->child(j);
            if (item->data(SeriesColumn, SeriesUIDRole).toString() == seriesUID &&
                item->data(SeriesColumn, StackRole).toInt() == stack)
                return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem *VLSeriesBrowser::itemFor(const QString &seriesUID, int stack) const
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *study = tree_->topLevelItem(i);
        for (int j = 0; j < study->childCount(); ++j) {
            QTreeWidgetItem *item = study->child(j);
            if (item->data(SeriesColumn, SeriesUIDRole).toString() == seriesUID &&
                item->data(SeriesColumn, StackRole).toInt() == stack)
                return item;
        }
    }
    return nullptr;
}

// Counts across all studies and paths, so a series of two stacks opened from two folders counts as
// four.
int VLSeriesBrowser::stackCount(const QString &seriesUID) const
{
    int count = 0;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *study = tree_->topLevelItem(i);
        for (int j = 0; j < study->childCount(); ++j)
            count += study->child(j)->data(SeriesColumn, SeriesUIDRole).toString() == seriesUID ? 1 : 0;
    }
    return count;
}

bool VLSeriesBrowser::isPreferred(const QString &seriesUID, int stack) const
{
    // The UID alone is not enough: a split series has several stacks with the same UID, and one of
    // them is preferred.
    return stack == preferredStack_ && seriesUID == preferredUID_;
}

void VLSeriesBrowser::activate(QTreeWidgetItem *item)
{
    // Study rows have no series UID, so activating one emits nothing.
    const QVariant uid = item->data(SeriesColumn, SeriesUIDRole);
    if (uid.isValid())
        emit stackActivated(pathOf(item), uid.toString(), item->data(SeriesColumn, StackRole).toInt());
}
