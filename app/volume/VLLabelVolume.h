#pragma once

// A label map placed in patient space: each voxel holds the value of the
// segment it belongs to, 0 for none. The samples of `labels` are read as
// unsigned 16-bit values (a VLData keeps them in its two-byte buffer; its
// value map is not used), so labels up to 65535 fit. Segments that overlap
// cannot share one label volume: an overlay keeps them in several.

#include "VLData.h"
#include "VLSegment.h"

#include <array>
#include <memory>
#include <vector>

class VLLabelVolume {
public:
    VLLabelVolume(std::shared_ptr<const VLData> labels, std::vector<VLSegment> segments);

    const std::shared_ptr<const VLData> &labels() const { return labels_; }
    const std::vector<VLSegment> &segments() const { return segments_; }

    // The label of the voxel nearest an LPS point (mm); 0 outside the volume.
    uint16_t labelAt(const std::array<double, 3> &lps) const;
    // The segment drawn with a label value, or none.
    const VLSegment *segment(uint32_t value) const;

private:
    std::shared_ptr<const VLData> labels_;
    std::vector<VLSegment> segments_;
};
