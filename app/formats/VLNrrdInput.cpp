/*
 * Serves reads at given offsets from either an open file or a block of memory, with one bounds
 * check in front of both.
 */
#include "VLNrrdInput.h"

#include "VLRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

VLNrrdInput::VLNrrdInput(const VLRegularFile &file) : fd_(file.descriptor()), size_(file.size()) {}

// Only a view is kept, so the bytes must outlive this input. fd_ stays -1, which is how readAt
// tells memory from a file.
VLNrrdInput::VLNrrdInput(std::string_view bytes) : bytes_(bytes), size_(bytes.size()) {}

size_t VLNrrdInput::readAt(uint64_t offset, void *out, size_t count) const
{
    if (offset >= size_)
        return 0;
    // With 100 bytes in all, asking for 64 at offset 90 gives 10. The check above keeps the
    // subtraction from wrapping.
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    if (fd_ < 0) {
        std::memcpy(out, bytes_.data() + offset, count);
        return count;
    }
    size_t done = 0;
    while (done < count) {
        // pread may return less than asked, so the loop goes on from what it has; a signal just
        // repeats the call, and 0 ends it if the file has shrunk.
        const ssize_t got = ::pread(fd_, static_cast<char *>(out) + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error_ = std::strerror(errno);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}
