#pragma once

// The volumes of one stack kept in memory while a reader moves between them
// (phases, echoes, time points): each is read once and shown again from here.
// The cache holds at most its budget of voxel bytes, except that the current
// volume always stays, so it never holds more than the budget plus one
// volume. When a volume comes in over the budget, those farthest from the
// current one go first: the neighbours a reader steps to next stay.
//
// It belongs to one thread, like the reading document.

#include "VLVolumeSource.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class VLVolumeCache {
public:
    explicit VLVolumeCache(uint64_t budgetBytes);

    // A quarter of the machine's physical memory; 1 GiB when it cannot be told.
    static uint64_t defaultBudgetBytes();
    // The voxel bytes an opened volume holds: its slices, and its regular grid
    // when that is a volume of its own.
    static uint64_t bytesOf(const VLOpenedVolume &opened);

    uint64_t budget() const { return budget_; }
    uint64_t bytes() const { return bytes_; }
    // Whether a volume of this size can be kept at all.
    bool fits(uint64_t volumeBytes) const { return volumeBytes <= budget_; }

    // The volume on view: it is never evicted, and distances are counted from it.
    void setCurrent(size_t index);
    size_t current() const { return current_; }
    // Keeps (or replaces) a volume, then evicts down to the budget.
    void put(size_t index, VLOpenedVolume opened);
    // Nothing when the volume is not kept.
    const VLOpenedVolume *find(size_t index) const;
    std::vector<size_t> indices() const;
    void clear();

private:
    void evict();

    uint64_t budget_ = 0;
    uint64_t bytes_ = 0;
    size_t current_ = 0;
    std::map<size_t, VLOpenedVolume> entries_;
};
