/*
 * Builds a two-level tree from the overlay state: a row for an overlay, and under it a row for
 * each label value it holds. The state is the one source of truth: when its overlay list changes
 * the rows are thrown away and made again, and check boxes and sliders only write into it. Rows
 * carry the overlay's index and the label value as item data, which is how an edit finds its way
 * back to the right segment. Volumes and SUV figures are measured while the rows are built, so a
 * rebuild repeats that work.
 */
#include "VLSegmentsDock.h"

#include "VLMeasurementSegments.h"
#include "VLViewOverlayState.h"

#include <QHeaderView>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QTreeWidget>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

// Where a segment row keeps its overlay's place and its label value.
constexpr int overlayRole = Qt::UserRole;
// Left unset on an overlay's own row; rowChanged tells the two kinds of row apart by that.
constexpr int valueRole = Qt::UserRole + 1;

QIcon swatch(const std::array<uint8_t, 3> &colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(QColor(colour[0], colour[1], colour[2]));
    return QIcon(pixmap);
}

QString segmentName(const VLSegment &segment)
{
    return segment.name.empty() ? QObject::tr("Label %1").arg(segment.value) : QString::fromStdString(segment.name);
}

// Three figures or so at any size: a lesion of a few voxels reads as more than nothing.
QString millilitres(double ml)
{
    // The number of decimals is chosen before rounding: 0.0123 reads "0.012 ml", 12.34 reads "12.3
    // ml" and 250.4 reads "250 ml".
    const int decimals = ml >= 100.0 ? 0 : ml >= 10.0 ? 1 : ml >= 1.0 ? 2 : 3;
    return QStringLiteral("%1 ml").arg(ml, 0, 'f', decimals);
}

// "12.3 ml", and over PET with SUV "12.3 ml · SUVmax 4.21 · SUVmean 2.05".
QString measured(const VLSegmentMeasure &measure)
{
    QString text = millilitres(measure.millilitres);
    // Each SUV figure is tested by itself, so one can appear without the other.
    if (measure.suvMax)
        text += QStringLiteral(" · SUVmax %1").arg(*measure.suvMax, 0, 'f', 2);
    if (measure.suvMean)
        text += QStringLiteral(" · SUVmean %1").arg(*measure.suvMean, 0, 'f', 2);
    return text;
}

} // namespace

VLSegmentsDock::VLSegmentsDock(VLViewOverlayState *state, QWidget *parent)
    : QDockWidget(tr("Segments"), parent), state_(state)
{
    setObjectName(QStringLiteral("segmentsDock"));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("segmentsTree"));
    tree_->setHeaderLabels({tr("Segment"), tr("Shown"), tr("Opacity"), tr("Volume")});
    tree_->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    tree_->header()->setStretchLastSection(false);
    tree_->setRootIsDecorated(true);
    setWidget(tree_);
    connect(tree_, &QTreeWidget::itemChanged, this, &VLSegmentsDock::rowChanged);
    connect(state_, &VLViewOverlayState::overlayListChanged, this, &VLSegmentsDock::rebuild);
    // The state may already hold overlays, and the signal connected above reports only later
    // changes.
    rebuild();
}

void VLSegmentsDock::rebuild()
{
    // Setting a check state emits itemChanged, which would run rowChanged and write half-built
    // rows back into the state.
    const QSignalBlocker quiet(tree_);
    // Deletes the rows and the sliders set on them, so no row pointer may be kept across a
    // rebuild.
    tree_->clear();
    for (size_t i = 0; i < state_->overlays().overlays.size(); ++i)
        addOverlayRows(i);
    tree_->expandAll();
}

// Label volumes are counted here, once per overlay shown: one pass over
// their samples.
void VLSegmentsDock::addOverlayRows(size_t index)
{
    const VLOverlayDisplay &display = state_->overlays().overlays[index];
    if (!display.overlay)
        return;
    const VLOverlay &overlay = *display.overlay;
    auto *top = new QTreeWidgetItem(tree_);
    // The index is the overlay's place in the state's list, not its place in the tree; edits are
    // sent to the state under it.
    top->setData(NameColumn, overlayRole, qulonglong(index));
    top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
    top->setCheckState(ShownColumn, display.visible ? Qt::Checked : Qt::Unchecked);
    const QString title = QString::fromStdString(overlay.name.empty() ? overlay.path.filename().string() : overlay.name);
    top->setText(NameColumn, overlay.modality.empty() ? title : title + QStringLiteral(" (%1)").arg(
                                                                            QString::fromStdString(overlay.modality)));
    // Shared by all label volumes and the contours of this overlay: a label value gets one row,
    // and the first source that lists it gives the name, colour and volume.
    std::set<uint32_t> listed;
    std::shared_ptr<const VLData> pet;
    std::optional<double> suvFactor;
    if (uptake_)
        std::tie(pet, suvFactor) = uptake_();
    // Without a factor the samples cannot be turned into SUV, so the stack is dropped and only
    // volumes are measured.
    if (!suvFactor)
        pet.reset();
    for (const std::shared_ptr<const VLLabelVolume> &labels : overlay.labels) {
        if (!labels)
            continue;
        // Keyed by label value, because the segment list and the measures are separate lists and
        // need not agree in order or in length.
        std::map<uint32_t, VLSegmentMeasure> measures;
        for (const VLSegmentMeasure &measure : VLMeasurementSegments::measure(*labels, pet.get(), suvFactor))
            measures[measure.value] = measure;
        for (const VLSegment &segment : labels->segments()) {
            if (!listed.insert(segment.value).second)
                continue;
            const auto found = measures.find(segment.value);
            // A segment that is listed but has no measure still gets its row, reading "0.000 ml".
            addSegmentRow(top, index, segment.value, segmentName(segment), segment.colour,
                          found == measures.end() ? millilitres(0.0) : measured(found->second));
        }
    }
    // Contours come last, so a value already listed from a label volume keeps that row with its
    // measured volume.
    if (overlay.contours)
        for (const VLContourRoi &roi : overlay.contours->rois)
            if (listed.insert(roi.segment.value).second)
                addSegmentRow(top, index, roi.segment.value, segmentName(roi.segment), roi.segment.colour,
                              QStringLiteral("—"));
}

QTreeWidgetItem *VLSegmentsDock::addSegmentRow(QTreeWidgetItem *parent, size_t overlay, uint32_t value,
                                               const QString &name, const std::array<uint8_t, 3> &colour,
                                               const QString &volume)
{
    const VLOverlayDisplay &display = state_->overlays().overlays[overlay];
    // The state holds display settings only for some segments; one without an entry is shown with
    // the defaults of VLSegmentDisplay.
    const auto kept = display.segments.find(value);
    const VLSegmentDisplay shown = kept == display.segments.end() ? VLSegmentDisplay{} : kept->second;
    auto *row = new QTreeWidgetItem(parent);
    row->setText(NameColumn, name);
    row->setIcon(NameColumn, swatch(colour));
    row->setData(NameColumn, overlayRole, qulonglong(overlay));
    row->setData(NameColumn, valueRole, uint(value));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(ShownColumn, shown.visible ? Qt::Checked : Qt::Unchecked);
    row->setText(VolumeColumn, volume);
    row->setTextAlignment(VolumeColumn, Qt::AlignRight | Qt::AlignVCenter);
    auto *slider = new QSlider(Qt::Horizontal, tree_);
    slider->setRange(0, 100);
    // Rounded rather than cut, so a float just under a whole percent does not lose a step. The
    // value is set before the signal is connected, so building a row writes nothing to the state.
    // An opacity of 0.35 sits at 35, and moving the slider to 40 stores 0.4.
    slider->setValue(int(std::lround(shown.opacity * 100.0f)));
    slider->setToolTip(tr("Opacity of %1").arg(name));
    tree_->setItemWidget(row, OpacityColumn, slider);
    // The index and value are captured by copy, and the index holds only for the list this row was
    // built from; a changed list brings new rows and new sliders.
    connect(slider, &QSlider::valueChanged, this, [this, overlay, value](int percent) {
        state_->setSegmentOpacity(overlay, value, float(percent) / 100.0f);
    });
    return row;
}

void VLSegmentsDock::setUptakeSource(UptakeSource source)
{
    uptake_ = std::move(source);
    // The SUV texts are made with the rows, so a new source shows only after they are built again.
    // An empty source is allowed and leaves volumes alone.
    rebuild();
}

void VLSegmentsDock::rowChanged(QTreeWidgetItem *row, int column)
{
    // itemChanged comes for a change in any column; only the check box column carries an edit for
    // the state.
    if (column != ShownColumn)
        return;
    // An overlay's own row shows or hides the whole of it.
    if (!row->data(NameColumn, valueRole).isValid()) {
        state_->setOverlayVisible(size_t(row->data(NameColumn, overlayRole).toULongLong()),
                                  row->checkState(ShownColumn) == Qt::Checked);
        return;
    }
    state_->setSegmentVisible(size_t(row->data(NameColumn, overlayRole).toULongLong()),
                              row->data(NameColumn, valueRole).toUInt(), row->checkState(ShownColumn) == Qt::Checked);
}

int VLSegmentsDock::segmentCount() const
{
    int count = 0;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        count += tree_->topLevelItem(i)->childCount();
    return count;
}

// Matches on the stored overlay index and label value instead of tree positions; null when no row
// has both.
QTreeWidgetItem *VLSegmentsDock::segmentRow(size_t overlay, uint32_t value) const
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        for (int j = 0; j < tree_->topLevelItem(i)->childCount(); ++j) {
            QTreeWidgetItem *row = tree_->topLevelItem(i)->child(j);
            if (row->data(NameColumn, overlayRole).toULongLong() == overlay &&
                row->data(NameColumn, valueRole).toUInt() == value)
                return row;
        }
    return nullptr;
}

QSlider *VLSegmentsDock::opacitySlider(const QTreeWidgetItem *row) const
{
    // Accepts null, so the result of segmentRow can be passed straight in. The cast is needed
    // because itemWidget takes a non-const item, though it changes nothing.
    return row ? qobject_cast<QSlider *>(tree_->itemWidget(const_cast<QTreeWidgetItem *>(row), OpacityColumn))
               : nullptr;
}

QTreeWidgetItem *VLSegmentsDock::overlayRow(size_t overlay) const
{
    return overlay < size_t(tree_->topLevelItemCount()) ? tree_->topLevelItem(int(overlay)) : nullptr;
}
