#include "VLSeriesBrowser.h"

#include "VLSeriesScan.h"
#include "VLSeriesThumbnail.h"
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

QString textOf(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : QString();
}

// DICOM dates are "YYYYMMDD"; anything else is shown as stored.
QString dateText(const std::optional<std::string> &date)
{
    const QString stored = textOf(date);
    const QDate parsed = QDate::fromString(stored, QStringLiteral("yyyyMMdd"));
    return parsed.isValid() ? parsed.toString(Qt::ISODate) : stored;
}

QString studyText(const VLHeaderRecord &first)
{
    QStringList parts;
    for (const QString &part : {textOf(first.patientName), dateText(first.studyDate), textOf(first.studyDescription)})
        if (!part.isEmpty())
            parts << part;
    return parts.isEmpty() ? VLSeriesBrowser::tr("Unnamed study") : parts.join(QStringLiteral("  ·  "));
}

// The series number, and for a series split into several stacks which one:
// its image type when that tells the stacks apart ("201 · P"), else its number.
QString seriesText(const VLStack &stack, bool byImageType)
{
    const std::optional<int64_t> &number = stack.first().seriesNumber;
    const QString text = number ? QString::number(*number) : QStringLiteral("–");
    const std::optional<QString> mark = VLVolumeNames::imageTypeMark(stack);
    if (byImageType && mark)
        return QStringLiteral("%1 · %2").arg(text, *mark);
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

QString spacingText(const std::array<double, 3> &spacing)
{
    return QStringLiteral("%1 × %2 × %3")
        .arg(spacing[0], 0, 'g', 4)
        .arg(spacing[1], 0, 'g', 4)
        .arg(spacing[2], 0, 'g', 4);
}

} // namespace

VLSeriesBrowser::VLSeriesBrowser(QWidget *parent) : QDockWidget(tr("Series Browser"), parent)
{
    setObjectName(QStringLiteral("seriesBrowser"));
    pool_.setMaxThreadCount(1);
    tree_ = new QTreeWidget(this);
    setUpTree();
    setWidget(tree_);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { activate(item); });
}

void VLSeriesBrowser::setUpTree()
{
    tree_->setHeaderLabels(
        {tr("Series"), tr("Modality"), tr("Description"), tr("Slices"), tr("Size"), tr("Spacing (mm)")});
    tree_->setIconSize(QSize(thumbnailSize, thumbnailSize));
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(10);
    tree_->setExpandsOnDoubleClick(false);
    // The columns follow their contents, thumbnails included, as rows come and go.
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    // The window's light text needs a dark list under it.
    QPalette palette = tree_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window).darker(160));
    tree_->setPalette(palette);
}

// Queued work is dropped; the pool's destructor waits for the one running.
VLSeriesBrowser::~VLSeriesBrowser() { pool_.clear(); }

void VLSeriesBrowser::showScanOf(const QString &path)
{
    forgetListing();
    path_ = path;
    const quint64 listing = listing_;
    const std::filesystem::path chosen(path.toStdU16String());
    QtConcurrent::run(&pool_, [chosen] { return VLSeriesScan::scan(chosen); })
        .then(this, [this, listing, path](const std::vector<VLStack> &stacks) {
            if (listing == listing_)
                showStacks(path, stacks);
        });
}

void VLSeriesBrowser::showStacks(const QString &path, const std::vector<VLStack> &stacks)
{
    forgetListing();
    path_ = path;
    const std::set<std::string> byImageType = seriesByImageType(stacks);
    for (const VLStack &stack : stacks) {
        if (stack.slices.empty())
            continue;
        QTreeWidgetItem *item = addStack(studyItem(stack), stack);
        if (byImageType.count(stack.seriesUID))
            item->setText(SeriesColumn, seriesText(stack, true));
        requestThumbnail(stack);
    }
    tree_->expandAll();
    markPreferred(stacks);
    emit stacksListed(static_cast<int>(stacks.size()));
}

void VLSeriesBrowser::clear()
{
    forgetListing();
    path_.clear();
}

// Results still on their way belong to the old listing and are dropped.
void VLSeriesBrowser::forgetListing()
{
    ++listing_;
    pool_.clear();
    tree_->clear();
    preferredUID_.clear();
    preferredStack_ = -1;
}

QTreeWidgetItem *VLSeriesBrowser::studyItem(const VLStack &stack)
{
    const QString uid = QString::fromStdString(stack.studyUID);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (tree_->topLevelItem(i)->data(SeriesColumn, StudyUIDRole).toString() == uid)
            return tree_->topLevelItem(i);
    auto *study = new QTreeWidgetItem(tree_);
    study->setText(SeriesColumn, studyText(stack.first()));
    study->setData(SeriesColumn, StudyUIDRole, uid);
    study->setToolTip(SeriesColumn, uid);
    study->setFirstColumnSpanned(true);
    study->setFlags(Qt::ItemIsEnabled);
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
    const QString notice = stack.notice.empty() ? QString() : QStringLiteral("\n") + QString::fromStdString(stack.notice);
    const QString each = volumes.isEmpty() ? QString() : tr("\n%n slice(s) each", nullptr, int(stack.depth()));
    for (int column = 0; column < tree_->columnCount(); ++column)
        item->setToolTip(column, QString::fromStdString(stack.seriesUID) + each + notice);
    return item;
}

void VLSeriesBrowser::markPreferred(const std::vector<VLStack> &stacks)
{
    const std::optional<size_t> preferred = VLSeriesScan::preferredStack(stacks);
    if (!preferred)
        return;
    preferredUID_ = QString::fromStdString(stacks[*preferred].seriesUID);
    preferredStack_ = static_cast<int>(stacks[*preferred].index);
    if (QTreeWidgetItem *item = itemFor(preferredUID_, preferredStack_)) {
        tree_->setCurrentItem(item);
        tree_->scrollToItem(item);
    }
}

void VLSeriesBrowser::requestThumbnail(const VLStack &stack)
{
    const VLHeaderRecord &middleSlice = stack.slices[stack.slices.size() / 2];
    const std::filesystem::path middle = middleSlice.path;
    const uint32_t frame = middleSlice.frame;
    const quint64 listing = listing_;
    const QString uid = QString::fromStdString(stack.seriesUID);
    const int index = static_cast<int>(stack.index);
    QtConcurrent::run(&pool_, [middle, frame] { return VLSeriesThumbnail::fromFile(middle, thumbnailSize, frame); })
        .then(this, [this, listing, uid, index](const QImage &image) { showThumbnail(listing, uid, index, image); });
}

void VLSeriesBrowser::showThumbnail(quint64 listing, const QString &seriesUID, int stack, const QImage &image)
{
    QTreeWidgetItem *item = listing == listing_ ? itemFor(seriesUID, stack) : nullptr;
    if (!item || image.isNull())
        return;
    item->setIcon(SeriesColumn, QIcon(QPixmap::fromImage(image)));
    emit thumbnailShown(seriesUID, stack);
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
    return stack == preferredStack_ && seriesUID == preferredUID_;
}

void VLSeriesBrowser::activate(QTreeWidgetItem *item)
{
    const QVariant uid = item->data(SeriesColumn, SeriesUIDRole);
    if (uid.isValid())
        emit stackActivated(path_, uid.toString(), item->data(SeriesColumn, StackRole).toInt());
}
