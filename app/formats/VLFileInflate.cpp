/*
 * Fills a caller's buffer from a file opened anew for each call. Plain files are read directly at
 * the offset; a gzip stream cannot be entered midway, so it is inflated from its start and the
 * bytes before the offset are thrown away, which makes a large offset cost time. Problems come
 * back as texts, and an empty text means that the buffer is full.
 */
#include "VLFileInflate.h"

#include "VLFileBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large enough that the read calls cost nothing beside inflating; small
// enough to stay in the L2/L3 caches while it is consumed.
constexpr size_t inputBlock = size_t{4} << 20;

// Owns the file descriptor and closes it on every way out. It cannot be copied, as two owners
// would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(const std::filesystem::path &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Must directly follow the opening: for a descriptor below 0 it reports the errno that open()
// left.
std::string openProblem(const Descriptor &file)
{
    if (file.fd() < 0)
        return std::strerror(errno);
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0)
        return std::strerror(errno);
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    return {};
}

std::string readPlain(int fd, uint64_t offset, uint8_t *out, uint64_t size)
{
    while (size > 0) {
        // One call may return less than asked for, so the loop moves on by what it got. Blocks
        // stop at 1 GiB: 2.5 GiB takes at least three calls.
        const size_t block = size_t(std::min<uint64_t>(size, uint64_t{1} << 30));
        const ssize_t got = ::pread(fd, out, block, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::strerror(errno);
        if (got == 0)
            return "the file ends before its data does";
        out += got;
        offset += uint64_t(got);
        size -= uint64_t(got);
    }
    return {};
}

// Inflates into out while it has room; skip bytes are inflated into a
// scratch block and dropped first.
class Inflater {
public:
    // 15 is zlib's largest window, and adding 16 makes it expect a gzip header and trailer rather
    // than zlib's own.
    Inflater() { ok_ = inflateInit2(&stream_, 15 + 16) == Z_OK; }
    ~Inflater()
    {
        if (ok_)
            inflateEnd(&stream_);
    }
    // zlib's internal state points back to the z_stream it was set up with, so a copy could not be
    // used.
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    std::string run(int fd, uint64_t skip, uint8_t *out, uint64_t size);

private:
    // One step into [into, into + room); the bytes produced, or an error.
    std::string step(int fd, uint8_t *into, uint64_t room, uint64_t &produced);
    std::string refill(int fd);

    z_stream stream_{};
    bool ok_ = false;
    bool fileEnded_ = false;
    std::vector<uint8_t> input_ = std::vector<uint8_t>(inputBlock);
};

// Overwrites the input block, so it may be called only once avail_in is 0.
std::string Inflater::refill(int fd)
{
    const ssize_t got = VLFileBytes::readSome(fd, input_.data(), input_.size());
    if (got < 0)
        return std::strerror(errno);
    if (got == 0)
        fileEnded_ = true;
    stream_.next_in = input_.data();
    stream_.avail_in = uInt(got);
    return {};
}

// May succeed with produced at 0, for instance when the input held only part of a header. The
// callers therefore loop on the bytes still wanted, not on the number of steps.
std::string Inflater::step(int fd, uint8_t *into, uint64_t room, uint64_t &produced)
{
    if (stream_.avail_in == 0) {
        if (std::string problem = refill(fd); !problem.empty())
            return problem;
        if (fileEnded_)
            return "the compressed data ends before the volume does (a truncated file)";
    }
    stream_.next_out = into;
    // avail_out has 32 bits: without the limit, a room of exactly 4 GiB would become 0.
    stream_.avail_out = uInt(std::min<uint64_t>(room, uint64_t{1} << 30));
    const uInt before = stream_.avail_out;
    const int status = inflate(&stream_, Z_NO_FLUSH);
    produced = before - stream_.avail_out;
    // Bytes produced before the member's end still count. The reset leaves next_in and avail_in
    // alone, so the next member is read from the rest of the same block.
    if (status == Z_STREAM_END) {
        // Another gzip member may follow; anything else past the end is ignored.
        if (inflateReset(&stream_) != Z_OK)
            return "the compressed data could not be read on";
        return {};
    }
    if (status == Z_OK || (status == Z_BUF_ERROR && produced > 0))
        return {};
    // Not fatal in zlib: it only could not progress with this input and room, and the next step
    // refills an empty input.
    if (status == Z_BUF_ERROR)
        return {};
    return std::string("the compressed data is corrupt (") + (stream_.msg ? stream_.msg : "zlib error") + ")";
}

std::string Inflater::run(int fd, uint64_t skip, uint8_t *out, uint64_t size)
{
    if (!ok_)
        return "zlib could not be started";
    // At most 64 KiB, used again for each step. Skipping 100000 bytes asks for up to 65536, then
    // for no more than remain, so no wanted byte is dropped.
    std::vector<uint8_t> scratch(skip > 0 ? std::min<uint64_t>(skip, 1 << 16) : 0);
    while (skip > 0) {
        uint64_t produced = 0;
        if (std::string problem = step(fd, scratch.data(), std::min<uint64_t>(skip, scratch.size()), produced);
            !problem.empty())
            return problem;
        skip -= produced;
    }
    while (size > 0) {
        uint64_t produced = 0;
        if (std::string problem = step(fd, out, size, produced); !problem.empty())
            return problem;
        out += produced;
        size -= produced;
    }
    return {};
}

} // namespace

std::string VLFileInflate::read(const std::filesystem::path &path, bool gzip, uint64_t offset, uint8_t *out,
                                uint64_t size)
{
    const Descriptor file(path);
    if (std::string problem = openProblem(file); !problem.empty())
        return problem;
    if (!gzip)
        return readPlain(file.fd(), offset, out, size);
    auto inflater = std::make_unique<Inflater>();
    return inflater->run(file.fd(), offset, out, size);
}

bool VLFileInflate::isGzip(const std::filesystem::path &path)
{
    const Descriptor file(path);
    // A file that cannot be opened counts as not compressed; read() gives the reason when it is
    // tried.
    if (!openProblem(file).empty())
        return false;
    uint8_t magic[2] = {};
    // A file shorter than two bytes fails the count and is taken as plain.
    return VLFileBytes::readSome(file.fd(), magic, 2) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}
