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
    static Chunk *make()
    {
        void *mapping = mmap(nullptr, chunkSize + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return nullptr;
        auto *chunk = new Chunk;
        chunk->mappingSize = chunkSize + hugePage;
        chunk->mapping = static_cast<uint8_t *>(mapping);
        const auto start = (reinterpret_cast<uintptr_t>(mapping) + hugePage - 1) & ~(hugePage - 1);
        chunk->base = reinterpret_cast<uint8_t *>(start);
        madvise(chunk->base, chunkSize, MADV_HUGEPAGE);
        return chunk;
    }
};

VLBytesArena &VLBytesArena::shared()
{
    // Never destroyed: buffers may be released during the process's exit.
    static VLBytesArena *arena = new VLBytesArena;
    return *arena;
}

// A spare chunk, or a new one; called with the lock held.
std::shared_ptr<VLBytesArena::Chunk> VLBytesArena::takeChunk()
{
    Chunk *chunk = nullptr;
    if (!spares_.empty()) {
        chunk = spares_.back();
        spares_.pop_back();
        chunk->used = 0;
    } else {
        chunk = Chunk::make();
    }
    if (!chunk)
        return nullptr;
    return std::shared_ptr<Chunk>(chunk, [this](Chunk *emptied) { retire(emptied); });
}

// The last buffer of a chunk is gone: keep the chunk as a spare or return it.
void VLBytesArena::retire(Chunk *chunk)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spares_.size() < maxSpares) {
            spares_.push_back(chunk);
            return;
        }
    }
    delete chunk;
}

std::shared_ptr<uint8_t> VLBytesArena::allocate(size_t size)
{
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    // A full chunk is let go only after the lock is released: dropping the
    // last reference retires it, which takes the lock again.
    std::shared_ptr<Chunk> full;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || chunkSize - current_->used < rounded) {
        full = std::move(current_);
        current_ = takeChunk();
        if (!current_)
            return nullptr;
    }
    const size_t offset = current_->used;
    current_->used += rounded;
    // The buffer shares ownership of its chunk. Released while it is still
    // the chunk's last buffer, its space is taken back at once, so a reader
    // that makes and drops one slice at a time keeps reusing warm memory.
    return std::shared_ptr<uint8_t>(current_->base + offset,
                                    [this, chunk = current_, offset, rounded](uint8_t *) { release(*chunk, offset, rounded); });
}

void VLBytesArena::release(Chunk &chunk, size_t offset, size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunk.used == offset + size)
        chunk.used = offset;
}
