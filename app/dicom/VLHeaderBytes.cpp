#include "VLHeaderBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

VLHeaderBytes::VLHeaderBytes(int descriptor, uint64_t fileSize)
    : descriptor_(descriptor), fileSize_(fileSize)
{
}

const uint8_t *VLHeaderBytes::at(uint64_t offset, uint64_t length)
{
    // Written so that neither sum can wrap, whatever the lengths read from the file say.
    if (offset > fileSize_ || length > fileSize_ - offset)
        return nullptr;
    const uint64_t end = offset + length;
    if (end > held_ && !readUpTo(end))
        return nullptr;
    return bytes_.get() + offset;
}

bool VLHeaderBytes::readUpTo(uint64_t end)
{
    if (failed_ || end > largestRead)
        return false;
    // Doubling keeps a header that runs on to a few reads, not one per element.
    const uint64_t wanted = std::min({fileSize_, largestRead, std::max({end, held_ * 2, firstRead})});
    auto grown = std::make_unique_for_overwrite<uint8_t[]>(wanted);
    if (held_ > 0)
        std::memcpy(grown.get(), bytes_.get(), held_);
    uint64_t done = held_;
    while (done < wanted) {
        const ssize_t got = ::pread(descriptor_, grown.get() + done, wanted - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A file that shrank or cannot be read is the full parser's to report.
            failed_ = true;
            return false;
        }
        done += static_cast<uint64_t>(got);
    }
    bytes_ = std::move(grown);
    held_ = wanted;
    return true;
}
