/*
 * Walks the set pixels of a frame through one template, forEachSet, which serves both the test for
 * a clash and the painting, so the two see the same voxels. paint tries the volumes in order,
 * tests a segment's frames against one, and writes only when none of them clashes; if no volume
 * fits, it adds a zeroed one. In the 16-bit labels 0 means untaken, so a painted value has to be
 * non-zero.
 */
#include "VLSegmentLayers.h"

#include "VLBytes.h"

#include <cstring>

VLSegmentLayers::VLSegmentLayers(const Pixels &pixels, uint64_t depth) : pixels_(pixels), depth_(depth) {}

template <typename Visit>
void VLSegmentLayers::forEachSet(const Frame &frame, Visit visit) const
{
    const uint64_t count = pixels_.framePixels;
    if (pixels_.fractional) {
        const uint8_t *bytes = pixels_.data + frame.index * count;
        // Half the maximum, rounded up: 255 gives 128, and 1 gives 1. A maximum of 0 gives 0,
        // which is why the tests below also ask for a non-zero byte.
        const uint32_t threshold = (uint32_t(pixels_.maximumFraction) + 1) / 2;
        uint64_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (word == 0)
                continue;
            for (uint64_t j = i; j < i + 8; ++j)
                if (bytes[j] >= threshold && bytes[j] != 0)
                    visit(j);
        }
        for (; i < count; ++i)
            if (bytes[i] >= threshold && bytes[i] != 0)
                visit(i);
        return;
    }
    const uint64_t firstBit = frame.index * count;
    if (firstBit % 8 == 0) {
        const uint8_t *bytes = pixels_.data + firstBit / 8;
        uint64_t i = 0;
        for (; i + 64 <= count; i += 64) {
            uint64_t word;
            std::memcpy(&word, bytes + i / 8, 8);
            while (word != 0) {
                // Bit n of the word is pixel i + n, which relies on a little-endian host. The next
                // line clears the lowest set bit, so the loop runs once per set pixel.
                visit(i + uint64_t(__builtin_ctzll(word)));
                word &= word - 1;
            }
        }
        for (; i < count; ++i)
            if (bytes[i / 8] >> (i % 8) & 1)
                visit(i);
        return;
    }
    // A frame that starts inside a byte: rows × columns not a multiple of 8.
    for (uint64_t i = 0; i < count; ++i) {
        // With 3 × 3 pixels, frame 1 starts at bit 9, which is bit 1 of byte 1.
        const uint64_t bit = firstBit + i;
        if (pixels_.data[bit / 8] >> (bit % 8) & 1)
            visit(i);
    }
}

bool VLSegmentLayers::conflicts(size_t layer, uint16_t value, const std::vector<Frame> &frames) const
{
    const auto *labels = reinterpret_cast<const uint16_t *>(layers_[layer]->data());
    for (const Frame &frame : frames) {
        const uint16_t *slice = labels + frame.slice * pixels_.framePixels;
        bool taken = false;
        forEachSet(frame, [&](uint64_t i) { taken = taken || (slice[i] != 0 && slice[i] != value); });
        if (taken)
            return true;
    }
    return false;
}

void VLSegmentLayers::write(size_t layer, uint16_t value, const std::vector<Frame> &frames)
{
    auto *labels = reinterpret_cast<uint16_t *>(layers_[layer]->mutableData());
    for (const Frame &frame : frames) {
        uint16_t *slice = labels + frame.slice * pixels_.framePixels;
        forEachSet(frame, [&](uint64_t i) { slice[i] = value; });
    }
    values_[layer].push_back(value);
}

bool VLSegmentLayers::paint(uint16_t value, const std::vector<Frame> &frames)
{
    for (size_t layer = 0; layer < layers_.size(); ++layer) {
        if (!conflicts(layer, value, frames)) {
            write(layer, value, frames);
            return true;
        }
    }
    std::shared_ptr<VLBytes> fresh = VLBytes::zeroed(size_t(depth_ * pixels_.framePixels * 2));
    if (!fresh)
        return false;
    // layers_ and values_ have to grow together, since write indexes both by layer.
    layers_.push_back(std::move(fresh));
    values_.emplace_back();
    write(layers_.size() - 1, value, frames);
    return true;
}
