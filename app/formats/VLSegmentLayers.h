#pragma once

// Paints a segmentation's frames into label volumes. A segment goes into
// the first volume where none of its voxels is taken by another segment; one
// that overlaps every volume so far starts a new one. So no voxel of any
// segment is lost, and segments that never overlap (the usual case) share
// one volume.
//
// Frames are read where they lie in the pixel data: binary frames as bits
// (the first pixel in the lowest bit, frames following each other without
// padding), fractional frames as bytes, a voxel belonging to the segment
// where its fraction is at least half the maximum. Runs of empty pixels are
// passed over eight bytes at a time, so sparse segments cost little.

#include "VLResult.h"

#include <cstdint>
#include <memory>
#include <vector>

class VLBytes;

class VLSegmentLayers {
public:
    struct Pixels {
        const uint8_t *data = nullptr;
        uint64_t size = 0;
        uint64_t framePixels = 0; // rows × columns
        bool fractional = false;
        uint16_t maximumFraction = 255; // fractional only
    };
    // One frame to paint: its index in the pixel data and its slice.
    struct Frame {
        uint64_t index = 0;
        uint32_t slice = 0;
    };

    VLSegmentLayers(const Pixels &pixels, uint64_t depth);

    // Paints the frames of the segment drawn with value; false when a label
    // volume cannot be allocated.
    bool paint(uint16_t value, const std::vector<Frame> &frames);

    // Which volume each painted value went into.
    const std::vector<std::vector<uint16_t>> &valuesByLayer() const { return values_; }
    std::vector<std::shared_ptr<VLBytes>> &layers() { return layers_; }

private:
    bool conflicts(size_t layer, uint16_t value, const std::vector<Frame> &frames) const;
    void write(size_t layer, uint16_t value, const std::vector<Frame> &frames);
    template <typename Visit>
    void forEachSet(const Frame &frame, Visit visit) const;

    Pixels pixels_;
    uint64_t depth_;
    std::vector<std::shared_ptr<VLBytes>> layers_;
    std::vector<std::vector<uint16_t>> values_;
};
