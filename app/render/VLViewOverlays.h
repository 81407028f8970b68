#pragma once

// What a view draws over its own stack: a second, fused stack with its own
// colour table, window and opacity, and any number of label maps,
// segmentations and contour sets. Everything is placed by patient
// coordinates and resampled into the view's plane when drawn; nothing here
// holds GL state, so a window, a pane and the command line share it.

#include "VLData.h"
#include "VLOverlay.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

enum class VLFusionLut { Hot, Rainbow, Grey, Labels };

struct VLFusion {
    std::shared_ptr<const VLData> volume; // the second stack, at its own place
    std::string seriesUID;
    size_t stack = 0;
    std::string modality;
    VLFusionLut lut = VLFusionLut::Hot;
    double level = 0.0; // in the fused stack's own units (after its value map)
    double width = 1.0;
    float opacity = 0.5f; // 0..1; 50 % unless the reader changes it
    bool visible = true;  // F2 toggles it
    // Two frames of reference: drawn all the same, with a warning that the
    // stacks may not be registered.
    bool sameFrameOfReference = true;
};

struct VLSegmentDisplay {
    bool visible = true;
    float opacity = 0.5f; // of the fill; outlines are drawn opaque
};

struct VLOverlayDisplay {
    std::shared_ptr<const VLOverlay> overlay;
    bool visible = true;
    // By VLSegment::value; a segment not listed is drawn with the defaults.
    std::map<uint32_t, VLSegmentDisplay> segments;
};

struct VLViewOverlays {
    std::optional<VLFusion> fusion;
    std::vector<VLOverlayDisplay> overlays;

    bool empty() const { return !fusion && overlays.empty(); }
};
