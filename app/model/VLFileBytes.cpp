/*
 * Opens a file, takes its size from the open descriptor and reads exactly that many bytes into a
 * new buffer. Every failure goes through fail, which stores the reason if the caller wants it and
 * returns null; the descriptor closes itself on each path.
 */
#include "VLFileBytes.h"

#include "VLHugePages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
        // A signal arrived before any byte was read, so the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the end came before size bytes, for instance because the file shrank after
        // fstat.
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

VLBuffer VLFileBytes::readWhole(const std::filesystem::path &file, std::string *error)
{
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(error, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail(error, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail(error, "not a regular file");
    const auto size = static_cast<size_t>(info.st_size);
    std::shared_ptr<VLBytes> bytes = VLBytes::allocate(size);
    if (!bytes)
        return fail(error, "not enough memory");
    // Advised before the read, which is what first touches the pages.
    VLHugePages::advise(bytes->mutableData(), size);
    if (!readFully(fd.get(), bytes->mutableData(), size))
        return fail(error, "the file ended early or could not be read");
    return bytes;
}
