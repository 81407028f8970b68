#include "VLFileBytes.h"

#include "VLHugePages.h"
#include "VLRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

VLBuffer fail(std::string *error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return nullptr;
}

// Reads exactly size bytes; false when the file ends early or a read fails.
bool readFully(int fd, uint8_t *target, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, target + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

VLBuffer VLFileBytes::readWhole(const std::filesystem::path &file, std::string *error)
{
    return readAtMost(file, UINT64_MAX, error);
}

VLBuffer VLFileBytes::readAtMost(const std::filesystem::path &file, uint64_t limit, std::string *error)
{
    const VLRegularFile opened(file);
    if (!opened.good())
        return fail(error, opened.error());
    const uint64_t wanted = std::min(opened.size(), limit);
    if (wanted > SIZE_MAX)
        return fail(error, "too large for memory");
    const auto size = static_cast<size_t>(wanted);
    std::shared_ptr<VLBytes> bytes = VLBytes::allocate(size);
    if (!bytes)
        return fail(error, "not enough memory");
    VLHugePages::advise(bytes->mutableData(), size);
    if (!readFully(opened.descriptor(), bytes->mutableData(), size))
        return fail(error, "the file ended early or could not be read");
    return bytes;
}
