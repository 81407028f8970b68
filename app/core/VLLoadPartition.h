#pragma once

// How a DICOM load is split. One file, and up to 15 files, are read one after
// the other on the calling thread; 16 or more are read by 16 worker blocks of
// n >> 4 consecutive files each plus a tail block with the remaining 0 to 15.
// The split is fixed before any block runs, whatever the number of processors.

#include <cstddef>
#include <vector>

// File-list indices [first, end).
struct VLIndexRange {
    size_t first = 0;
    size_t end = 0;

    size_t size() const { return end - first; }
    bool operator==(const VLIndexRange &) const = default;
};

class VLLoadPartition {
public:
    static constexpr size_t workerBlocks = 16;
    static constexpr size_t parallelThreshold = 16;

    enum class Mode { Empty, Single, Sequential, Parallel };

    static Mode modeFor(size_t fileCount);

    // For fileCount >= 16: worker blocks 0 to 15, then the tail block (17
    // ranges that cover every index exactly once, in order). Fewer files give
    // one range over all of them.
    static std::vector<VLIndexRange> blocks(size_t fileCount);
};
