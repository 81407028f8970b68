/*
 * Keeps opened volumes in a map by index, beside a running byte total that put() and evict()
 * adjust through bytesOf(). Both put() and setCurrent() end in evict(), which measures from
 * current_, so setCurrent() has to come before put() for the incoming volume to be spared.
 */
#include "VLVolumeCache.h"

#include <unistd.h>

#include <algorithm>

namespace {

uint64_t bufferBytes(const std::shared_ptr<const VLData> &volume)
{
    return volume && volume->data() ? volume->data()->size() : 0;
}

// Subtracts the smaller from the larger, as an unsigned difference below zero would wrap to a huge
// distance.
uint64_t distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

} // namespace

VLVolumeCache::VLVolumeCache(uint64_t budgetBytes) : budget_(budgetBytes) {}

uint64_t VLVolumeCache::defaultBudgetBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return uint64_t(1) << 30;
    return uint64_t(pages) / 4 * uint64_t(pageSize);
}

uint64_t VLVolumeCache::bytesOf(const VLOpenedVolume &opened)
{
    uint64_t bytes = bufferBytes(opened.volume);
    // Two volume objects may share one voxel buffer, which is then counted once.
    if (opened.regular && opened.regular != opened.volume && opened.regular->data() != opened.volume->data())
        bytes += bufferBytes(opened.regular);
    return bytes;
}

void VLVolumeCache::setCurrent(size_t index)
{
    current_ = index;
    evict();
}

void VLVolumeCache::put(size_t index, VLOpenedVolume opened)
{
    // emplace() leaves an existing key untouched, so the old entry and its bytes go first.
    if (const auto found = entries_.find(index); found != entries_.end()) {
        bytes_ -= bytesOf(found->second);
        entries_.erase(found);
    }
    // Counted before the move empties opened.
    bytes_ += bytesOf(opened);
    entries_.emplace(index, std::move(opened));
    // May drop the volume just added, when it is not the current one.
    evict();
}

const VLOpenedVolume *VLVolumeCache::find(size_t index) const
{
    const auto found = entries_.find(index);
    // The pointer holds until put(), setCurrent() or clear() removes that entry.
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<size_t> VLVolumeCache::indices() const
{
    std::vector<size_t> kept;
    for (const auto &entry : entries_)
        kept.push_back(entry.first);
    return kept;
}

void VLVolumeCache::clear()
{
    entries_.clear();
    bytes_ = 0;
}

// Of two as far away, the earlier goes, so that a film running forwards keeps
// the one it plays next.
void VLVolumeCache::evict()
{
    while (bytes_ > budget_) {
        auto farthest = entries_.end();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->first == current_)
                continue;
            // Indices ascend and the comparison is strict, so a tie keeps the earlier: with 5
            // current, 3 goes before 7.
            if (farthest == entries_.end() || distance(entry->first, current_) > distance(farthest->first, current_))
                farthest = entry;
        }
        // Only the current volume is left, and it stays even over budget.
        if (farthest == entries_.end())
            return;
        bytes_ -= bytesOf(farthest->second);
        entries_.erase(farthest);
    }
}
