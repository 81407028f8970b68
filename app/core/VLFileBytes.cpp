/*
 * Turns a path into one filled buffer. VLRegularFile opens and checks the file, its size (capped
 * by the limit) fixes the allocation, and readSome fills it. Failures leave through fail, which
 * stores the reason when asked and returns nullptr.
 */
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

} // namespace

ssize_t VLFileBytes::readSome(int fd, uint8_t *into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        // A signal can interrupt read before any byte arrives; nothing was consumed, so the same
        // position is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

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
    // The advice has to come before the first write, because pages are assigned as they are
    // touched.
    VLHugePages::advise(bytes->mutableData(), size);
    // The size was taken at opening, so a file that shrank since gives a short count and is
    // refused rather than returned partly filled.
    if (VLFileBytes::readSome(opened.descriptor(), bytes->mutableData(), size) != ssize_t(size))
        return fail(error, "the file ended early or could not be read");
    return bytes;
}
