#pragma once

// The model's byte buffer. Pixel buffers, volumes and textures are handed on
// as VLBuffer, a shared reference to immutable bytes: handing one on never
// copies, and the bytes live as long as any holder keeps them.

#include <cstddef>
#include <cstdint>
#include <memory>

class VLBytes {
public:
    // Uninitialised storage of the given size; nullptr when the allocation fails.
    static std::shared_ptr<VLBytes> allocate(size_t size);
    // Zero-filled storage; nullptr when the allocation fails. Large buffers
    // come zeroed from the system, so only the pages written are touched.
    static std::shared_ptr<VLBytes> zeroed(size_t size);
    static std::shared_ptr<VLBytes> copyOf(const void *bytes, size_t size);
    // size bytes of whole from offset on, without copying: the view keeps the
    // whole buffer alive. nullptr when the range does not lie inside whole.
    static std::shared_ptr<VLBytes> viewOf(const std::shared_ptr<const VLBytes> &whole, size_t offset, size_t size);

    const uint8_t *data() const { return bytes_.get(); }
    uint8_t *mutableData() { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    VLBytes(std::shared_ptr<uint8_t> bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}

    // Owns the storage, or shares the arena chunk it was carved from.
    std::shared_ptr<uint8_t> bytes_;
    size_t size_;
};

using VLBuffer = std::shared_ptr<const VLBytes>;
