/*
 * Cuts 64-byte-aligned buffers one after another from large anonymous mappings, under one lock.
 * Each returned pointer shares ownership of its chunk, so a mapping goes away only once the arena
 * has moved to another chunk and the last buffer in it is released. Space given out within a chunk
 * is not reused.
 */
#include "VLBytesArena.h"

#include <sys/mman.h>

namespace {

constexpr size_t hugePage = size_t{2} << 20;
constexpr size_t alignment = 64;

} // namespace

struct VLBytesArena::Chunk {
    uint8_t *mapping = nullptr;
    size_t mappingSize = 0;
    uint8_t *base = nullptr;
    size_t used = 0;

    ~Chunk()
    {
        if (mapping)
            munmap(mapping, mappingSize);
    }

    // A chunk whose start lies on a huge-page boundary, so every 2 MiB of it
    // can be one huge page.
    static std::shared_ptr<Chunk> make()
    {
        auto chunk = std::make_shared<Chunk>();
        // The extra 2 MiB leaves room to move the start up to a boundary and still have chunkSize
        // bytes behind it.
        chunk->mappingSize = chunkSize + hugePage;
        void *mapping = mmap(nullptr, chunk->mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return nullptr;
        chunk->mapping = static_cast<uint8_t *>(mapping);
        const auto start = (reinterpret_cast<uintptr_t>(mapping) + hugePage - 1) & ~(hugePage - 1);
        chunk->base = reinterpret_cast<uint8_t *>(start);
        madvise(chunk->base, chunkSize, MADV_HUGEPAGE);
        return chunk;
    }
};

VLBytesArena &VLBytesArena::shared()
{
    static VLBytesArena arena;
    return arena;
}

std::shared_ptr<uint8_t> VLBytesArena::allocate(size_t size)
{
    // Rounding up keeps the next buffer aligned as well: 100 becomes 128.
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || chunkSize - current_->used < rounded) {
        current_ = Chunk::make();
        if (!current_)
            return nullptr;
    }
    uint8_t *bytes = current_->base + current_->used;
    current_->used += rounded;
    // Shares ownership of the chunk, points at the buffer.
    return std::shared_ptr<uint8_t>(current_, bytes);
}
