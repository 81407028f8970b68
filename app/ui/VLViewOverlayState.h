#pragma once

// What the main view draws over its stack (a fused stack and any number of
// label maps, segmentations and structure sets), kept in one place. The
// toolbar, the Segments dock, the probe and the window change it through
// these small calls; the views take the whole of it again after each change
// (changed()), so no view keeps a copy that drifts.

#include "VLViewOverlays.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>

class VLViewOverlayState : public QObject {
    Q_OBJECT

public:
    explicit VLViewOverlayState(QObject *parent = nullptr);

    const VLViewOverlays &overlays() const { return overlays_; }
    const std::optional<VLFusion> &fusion() const { return overlays_.fusion; }

    // A second stack over the first, replacing any fused before.
    void setFusion(VLFusion fusion);
    void clearFusion();
    // F2; nothing without a fused stack.
    void setFusionVisible(bool visible);
    void setFusionOpacity(float opacity);
    void setFusionLut(VLFusionLut lut);
    // In the fused stack's own units; a width below one unit is one unit.
    void setFusionWindow(double level, double width);

    // Another label map, segmentation or structure set, drawn over the others.
    void addOverlay(std::shared_ptr<const VLOverlay> overlay);
    // The whole of one overlay, whatever its segments say.
    void setOverlayVisible(size_t overlay, bool visible);
    void setSegmentVisible(size_t overlay, uint32_t value, bool visible);
    void setSegmentOpacity(size_t overlay, uint32_t value, float opacity);
    // Every label map, segmentation and structure set goes; a fused stack stays.
    void removeOverlays();
    // A stack of its own came on view: nothing drawn over the last one applies.
    void clear();

signals:
    // Anything drawn changed.
    void changed();
    // A fused stack came, went or changed its settings.
    void fusionChanged();
    // An overlay was added or every overlay went: the list of segments is new.
    void overlayListChanged();

private:
    VLSegmentDisplay *segmentDisplay(size_t overlay, uint32_t value);
    void changeFusion();

    VLViewOverlays overlays_;
};
