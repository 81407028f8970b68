#include "VLAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VLAtomicFile::VLAtomicFile(std::filesystem::path target) : target_(std::move(target))
{
    fd_ = openTemporary(target_, temporary_, problem_);
}

int VLAtomicFile::openTemporary(const std::filesystem::path &target, std::string &name, std::string &problem)
{
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // A dot name, so a folder listing or a series scan passes it over.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back('\0');
    const int fd = ::mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return -1;
    }
    name = made.data();
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

VLAtomicFile::~VLAtomicFile()
{
    if (fd_ >= 0)
        abandon("not committed");
}

void VLAtomicFile::abandon(const std::string &why)
{
    if (problem_.empty())
        problem_ = why;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool VLAtomicFile::write(const void *bytes, size_t size)
{
    if (fd_ < 0)
        return false;
    const auto *next = static_cast<const uint8_t *>(bytes);
    // write() may take less than asked (a full disc, a signal, Linux's cap of
    // about 2 GiB per call): call it until done.
    while (size > 0) {
        const ssize_t written = ::write(fd_, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            abandon(written == 0 ? std::string("nothing more could be written") : std::strerror(errno));
            return false;
        }
        next += written;
        size -= size_t(written);
    }
    return true;
}

bool VLAtomicFile::commit()
{
    if (fd_ < 0)
        return false;
    // The data reaches the disc before the name does, so a crash leaves the
    // old file or the new one, never a renamed empty one.
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        abandon(std::strerror(errno));
        return false;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        abandon(std::strerror(errno));
        return false;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        abandon(std::strerror(errno));
        return false;
    }
    temporary_.clear();
    return true;
}
