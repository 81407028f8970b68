#pragma once

// Storage for the mid-sized buffers a load makes by the hundred: one slice's
// pixels (half a megabyte for 512 x 512). They are carved one after another
// from 32 MiB chunks that are aligned to and backed by 2 MiB huge pages, so
// filling a series costs one page fault per 2 MiB instead of one per 4 KiB
// (on a virtual machine a fault costs microseconds, and a series has
// tens of thousands of small pages). A chunk is returned to the system when
// the last buffer carved from it is released; space freed inside a chunk is
// not reused before that, which suits buffers that live and die together
// with their series. Up to two emptied chunks are kept for the next buffers,
// so a reader that makes and drops slices one after another does not pay
// for fresh pages every time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class VLBytesArena {
public:
    static constexpr size_t chunkSize = size_t{32} << 20;
    // Buffers outside this range are better served by the ordinary heap
    // (small ones) or a mapping of their own (whole volumes).
    static constexpr size_t smallestCarved = size_t{64} << 10;
    static constexpr size_t largestCarved = chunkSize / 4;

    static VLBytesArena &shared();

    // A buffer of the given size that keeps its chunk alive; nullptr when
    // the system has no memory left.
    std::shared_ptr<uint8_t> allocate(size_t size);

private:
    struct Chunk;
    static constexpr size_t maxSpares = 2;

    std::shared_ptr<Chunk> takeChunk();
    void retire(Chunk *chunk);
    void release(Chunk &chunk, size_t offset, size_t size);

    std::mutex mutex_;
    std::shared_ptr<Chunk> current_;
    std::vector<Chunk *> spares_;
};
