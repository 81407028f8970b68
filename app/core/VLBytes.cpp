#include "VLBytes.h"

#include "VLBytesArena.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Under AddressSanitizer every buffer gets an allocation of its own, so a read
// past one buffer's end is caught instead of landing in its arena neighbour.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool useArena = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool useArena = false;
#else
constexpr bool useArena = true;
#endif
#else
constexpr bool useArena = true;
#endif

} // namespace

std::shared_ptr<VLBytes> VLBytes::allocate(size_t size)
{
    // Buffers are filled right after allocation; zeroing them first would
    // touch every page twice.
    std::shared_ptr<uint8_t> bytes;
    if (useArena && size >= VLBytesArena::smallestCarved && size <= VLBytesArena::largestCarved)
        bytes = VLBytesArena::shared().allocate(size);
    else
        bytes = std::shared_ptr<uint8_t>(new (std::nothrow) uint8_t[size == 0 ? 1 : size], std::default_delete<uint8_t[]>());
    if (!bytes)
        return nullptr;
    return std::shared_ptr<VLBytes>(new VLBytes(std::move(bytes), size));
}

std::shared_ptr<VLBytes> VLBytes::zeroed(size_t size)
{
    auto *storage = static_cast<uint8_t *>(std::calloc(size == 0 ? 1 : size, 1));
    if (!storage)
        return nullptr;
    return std::shared_ptr<VLBytes>(new VLBytes(std::shared_ptr<uint8_t>(storage, &std::free), size));
}

std::shared_ptr<VLBytes> VLBytes::copyOf(const void *bytes, size_t size)
{
    std::shared_ptr<VLBytes> copy = allocate(size);
    if (copy && size > 0)
        std::memcpy(copy->mutableData(), bytes, size);
    return copy;
}

std::shared_ptr<VLBytes> VLBytes::viewOf(const std::shared_ptr<const VLBytes> &whole, size_t offset, size_t size)
{
    if (!whole || offset > whole->size() || size > whole->size() - offset)
        return nullptr;
    // The aliasing constructor shares the whole buffer's ownership while
    // pointing into it.
    std::shared_ptr<uint8_t> start(whole->bytes_, whole->bytes_.get() + offset);
    return std::shared_ptr<VLBytes>(new VLBytes(std::move(start), size));
}
