#include "VLRegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a non-regular file is, for the refusal message.
const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "a special file";
}

bool haveProcFd()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

} // namespace

VLRegularFile::VLRegularFile(const std::filesystem::path &path) : path_(path)
{
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    // O_NOCTTY: a terminal named like a data file must not become ours.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        refuse(std::strerror(errno));
        return;
    }
    const std::string problem = check();
    if (!problem.empty())
        refuse(problem);
}

std::string VLRegularFile::check()
{
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return std::string(kindOf(info.st_mode)) + ", not a regular file";
    if (info.st_size < 0)
        return "its size is negative";
    size_ = static_cast<uint64_t>(info.st_size);
    // Regular files never block; reads then behave as usual.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return {};
}

VLRegularFile::~VLRegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void VLRegularFile::refuse(std::string reason)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    error_ = std::move(reason);
}

std::string VLRegularFile::reopenName() const
{
    if (fd_ >= 0 && haveProcFd())
        return "/proc/self/fd/" + std::to_string(fd_);
    return path_.string();
}
