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
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty())
        folder = ".";
    // A dot name, so a folder listing or a series scan passes it over.
    std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        problem_ = std::strerror(errno);
        return;
    }
    temporary_ = name.data();
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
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
