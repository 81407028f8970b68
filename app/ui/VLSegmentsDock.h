#pragma once

// The Segments dock: every segment drawn over the stack, under the overlay
// it came from (a label map, a segmentation, a structure set), with its name,
// a swatch of its colour, a check box that shows and hides it, a slider for
// the opacity of its fill and the volume it covers in millilitres (label
// maps and segmentations; a structure set's contours have none to count),
// with its SUVmax and SUVmean when the stack under it is PET with SUV.
// An overlay's own row shows and hides the whole of it.

#include <QDockWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSlider;
class QTreeWidget;
class QTreeWidgetItem;
class VLData;
class VLViewOverlayState;

class VLSegmentsDock : public QDockWidget {
    Q_OBJECT

public:
    enum Column { NameColumn, ShownColumn, OpacityColumn, VolumeColumn };

    VLSegmentsDock(VLViewOverlayState *state, QWidget *parent = nullptr);

    // The stack under the segments and its SUV factor (none when it is not
    // PET with SUV), asked for each time the rows are made.
    using UptakeSource = std::function<std::pair<std::shared_ptr<const VLData>, std::optional<double>>()>;
    void setUptakeSource(UptakeSource source);

    QTreeWidget *tree() const { return tree_; }
    // Segment rows across every overlay.
    int segmentCount() const;
    // The row of a segment, by its overlay's place and its label value.
    QTreeWidgetItem *segmentRow(size_t overlay, uint32_t value) const;
    QSlider *opacitySlider(const QTreeWidgetItem *row) const;
    // The row of an overlay, by its place.
    QTreeWidgetItem *overlayRow(size_t overlay) const;

private:
    void rebuild();
    void addOverlayRows(size_t index);
    QTreeWidgetItem *addSegmentRow(QTreeWidgetItem *parent, size_t overlay, uint32_t value, const QString &name,
                                   const std::array<uint8_t, 3> &colour, const QString &volume);
    void rowChanged(QTreeWidgetItem *row, int column);

    VLViewOverlayState *state_;
    QTreeWidget *tree_ = nullptr;
    UptakeSource uptake_;
};
