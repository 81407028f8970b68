/*
 * Locates the pixel data element at the end of a source file and copies its raw bytes to the end
 * of another file. The search builds the header the element should have from the parsed dataset,
 * counts back from the file's end to where it must start, and compares it with the bytes on disk.
 * The offset and length found there are what appendTo copies later, so the source must not change
 * between the two calls. A failed check in the search gives nullopt, while a failed copy gives a
 * message.
 */
#include "VLPixelDataTail.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor()
    {
        // A failed open leaves a negative value here, which must not be passed to close.
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

// The element header as a little-endian file holds it: tag, then (explicit
// VR) the VR and two zero bytes, then a 32-bit length.
size_t expectedHeader(DcmElement &pixels, bool explicitVr, std::array<uint8_t, 12> &header)
{
    const uint32_t length = pixels.getLengthField();
    const uint8_t tag[4] = {0xE0, 0x7F, 0x10, 0x00};
    std::memcpy(header.data(), tag, 4);
    size_t at = 4;
    if (explicitVr) {
        const char *vr = DcmVR(pixels.getVR()).getValidVRName();
        header[4] = static_cast<uint8_t>(vr[0]);
        header[5] = static_cast<uint8_t>(vr[1]);
        header[6] = header[7] = 0;
        at = 8;
    }
    // Shifting puts the least significant byte first whatever the host's byte order: 524288
    // (0x00080000) becomes 00 00 08 00.
    for (int i = 0; i < 4; ++i)
        header[at + i] = static_cast<uint8_t>(length >> (8 * i));
    return at + 4;
}

bool readAt(int fd, uint8_t *bytes, size_t size, off_t offset)
{
    // pread may return less than was asked for, so the loop goes on until size reaches zero.
    // Reaching the end of the file early counts as failure.
    while (size > 0) {
        const ssize_t count = ::pread(fd, bytes, size, offset);
        if (count <= 0)
            return false;
        bytes += count;
        size -= static_cast<size_t>(count);
        offset += count;
    }
    return true;
}

// The pixel data element of the cleaned dataset, if it is the last one.
DcmElement *lastPixelData(DcmDataset &dataset)
{
    const unsigned long count = dataset.card();
    DcmElement *last = count > 0 ? dataset.getElement(count - 1) : nullptr;
    return last != nullptr && last->getTag() == DCM_PixelData ? last : nullptr;
}

// Copies size bytes from in at offset to out at at; the kernel does it where
// it can, plain reads and writes elsewhere. (copy_file_range refuses a file
// opened for appending, hence the explicit output offset.)
bool copyRange(int in, off_t offset, int out, off_t at, uint64_t size)
{
    while (size > 0) {
        // The kernel moves offset and at forward by what it copied, so a short copy, or a later
        // fallback to pread, goes on at the right byte.
        const ssize_t copied = ::copy_file_range(in, &offset, out, &at, size, 0);
        if (copied > 0) {
            size -= static_cast<uint64_t>(copied);
            continue;
        }
        // Only these four errors lead to the plain copy below; other errors are final. A return of
        // zero means the source ended before size bytes were copied, and errno is set so that
        // appendTo has a reason to print.
        if (copied == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return copied == 0 ? (errno = EIO, false) : false;
        std::array<char, 1 << 16> buffer;
        const ssize_t read = ::pread(in, buffer.data(), std::min<uint64_t>(size, buffer.size()), offset);
        if (read <= 0 || ::pwrite(out, buffer.data(), static_cast<size_t>(read), at) != read)
            return read == 0 ? (errno = EIO, false) : false;
        offset += read;
        at += read;
        size -= static_cast<uint64_t>(read);
    }
    return true;
}

} // namespace

std::optional<VLPixelDataTail> VLPixelDataTail::find(DcmFileFormat &file, const std::filesystem::path &source)
{
    DcmDataset &dataset = *file.getDataset();
    const DcmXfer xfer(dataset.getOriginalXfer());
    if (xfer.isEncapsulated() || xfer.isBigEndian() || xfer.getStreamCompression() != ESC_none)
        return std::nullopt;
    DcmElement *pixels = lastPixelData(dataset);
    // An undefined length gives nothing to count back from the file's end, and a zero length
    // leaves no samples to copy.
    if (pixels == nullptr || pixels->getLengthField() == DCM_UndefinedLength || pixels->getLengthField() == 0)
        return std::nullopt;
    std::array<uint8_t, 12> header{};
    const size_t headerSize = expectedHeader(*pixels, xfer.isExplicitVR(), header);
    const Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // For example, an explicit VR element of 524288 bytes takes 12 + 524288 = 524300; in a file of
    // 530000 bytes it must start at 5700.
    const uint64_t length = headerSize + uint64_t{pixels->getLengthField()};
    // Without this test the unsigned subtraction below would wrap around.
    if (static_cast<uint64_t>(status.st_size) < length)
        return std::nullopt;
    const uint64_t offset = static_cast<uint64_t>(status.st_size) - length;
    std::array<uint8_t, 12> found{};
    if (!readAt(in.fd, found.data(), headerSize, static_cast<off_t>(offset)) ||
        std::memcmp(found.data(), header.data(), headerSize) != 0)
        return std::nullopt;
    return VLPixelDataTail{offset, length};
}

std::string VLPixelDataTail::appendTo(const std::filesystem::path &source, const std::filesystem::path &target) const
{
    const Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return std::string("cannot be read again: ") + std::strerror(errno);
    // The target is neither created nor truncated: it must already hold the rest of the dataset,
    // and its present size is where the element goes.
    const Descriptor out(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    struct stat written {};
    if (out.fd < 0 || ::fstat(out.fd, &written) != 0)
        return std::string("cannot be appended to: ") + std::strerror(errno);
    if (!copyRange(in.fd, static_cast<off_t>(offset), out.fd, written.st_size, length))
        return std::string("pixel data cannot be copied: ") + std::strerror(errno);
    return {};
}
