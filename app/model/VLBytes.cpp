#include "VLBytes.h"

#include <cstring>
#include <new>

std::shared_ptr<VLBytes> VLBytes::allocate(size_t size)
{
    // Large volumes are filled right after allocation; zeroing them first would
    // touch every page twice.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!bytes)
        return nullptr;
    return std::shared_ptr<VLBytes>(new VLBytes(std::move(bytes), size));
}

std::shared_ptr<VLBytes> VLBytes::copyOf(const void *bytes, size_t size)
{
    std::shared_ptr<VLBytes> copy = allocate(size);
    if (copy && size > 0)
        std::memcpy(copy->mutableData(), bytes, size);
    return copy;
}
