#include "VLExportRawCommand.h"

#include "VLCommandVolume.h"
#include "VLReadingDocument.h"
#include "VLData.h"
#include "VLJsonLine.h"
#include "VLSourceArguments.h"
#include "VLSha256.h"
#include "VLVolumeSource.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The volume a source gave, with what the 2D view would start it with; the
// sample volume fills the volume and window only.
using LoadedVolume = VLOpenedVolume;

// The volume's samples: width × height × depth of them, 4 bytes each for a
// colour series and 2 otherwise; never more than the buffer holds.
size_t exportedBytes(const LoadedVolume &loaded)
{
    const VLData &volume = *loaded.volume;
    const uint64_t sampleBytes = loaded.window.photointerpret == 0 ? 4 : 2;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(volume.width(), volume.height(), &bytes) ||
        __builtin_mul_overflow(bytes, volume.depth(), &bytes) || __builtin_mul_overflow(bytes, sampleBytes, &bytes))
        bytes = UINT64_MAX;
    return static_cast<size_t>(std::min<uint64_t>(bytes, volume.data()->size()));
}

// Writes all of bytes to fd, a large block per call; false with errno set on
// an error. write() may take less than asked (a full disc, a size limit, a
// signal, Linux's cap of about 2 GiB per call), so it is called until done.
bool writeAll(int fd, const uint8_t *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool isRegularFile(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Writes the samples to path in one pass; an empty string on success, else
// the reason. A regular file left half written is removed; anything else
// (a device, a pipe, the link to one) is left where it was.
std::string writeFile(const std::string &path, const uint8_t *bytes, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    const bool written = writeAll(fd, bytes, size);
    int error = errno;
    const bool regular = isRegularFile(fd);
    // close() reports what a network file system only finds out at the end.
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return {};
    if (written)
        error = errno;
    const std::string reason = std::strerror(error);
    if (regular)
        ::unlink(path.c_str());
    return reason;
}

// Hashes the samples on a second thread while this one writes them. Both read
// the whole volume, so on two cores the pair takes the time of the slower one
// rather than of both. Returns the hash; writeError as from writeFile.
std::string hashWhileWriting(const std::string &path, const uint8_t *bytes, size_t size, std::string &writeError)
{
    std::string sha256;
    std::thread hasher;
    try {
        hasher = std::thread([&sha256, bytes, size] { sha256 = vlSha256Hex(bytes, size); });
    } catch (const std::system_error &) {
        // No thread to be had: hash after writing.
    }
    writeError = writeFile(path, bytes, size);
    if (hasher.joinable())
        hasher.join();
    else
        sha256 = vlSha256Hex(bytes, size);
    return sha256;
}

std::string describe(const LoadedVolume &loaded, size_t bytes, const std::string &sha256, double seconds)
{
    const VLData &volume = *loaded.volume;
    VLJsonLine line;
    line.add("width", volume.width())
        .add("height", volume.height())
        .add("depth", volume.depth())
        // In single precision, as this line has always printed them: a spacing
        // worked out from positions (2.5000000000004) still reads 2.5.
        .add("cellspaceX", static_cast<float>(volume.cellspaceX()))
        .add("cellspaceY", static_cast<float>(volume.cellspaceY()))
        .add("cellspaceZ", static_cast<float>(volume.cellspaceZ()))
        .add("wl", loaded.window.wl)
        .add("ww", loaded.window.ww)
        .add("photointerpret", loaded.window.photointerpret)
        .add("bytes", static_cast<uint64_t>(bytes))
        .add("sha256", sha256)
        .add("files", static_cast<uint64_t>(loaded.files))
        .add("slices", static_cast<uint64_t>(loaded.slices))
        .add("skipped", static_cast<uint64_t>(loaded.skipped))
        .add("seconds", seconds);
    // A volume read without a series (NRRD, the sample, files without UIDs) names none.
    if (loaded.stack && !loaded.stack->seriesUID.empty())
        line.add("series", loaded.stack->seriesUID).add("stack", static_cast<uint64_t>(loaded.stack->index));
    else
        line.addNull("series").addNull("stack");
    line.addNumbers("origin", volume.origin()).addNumbers("direction", volume.direction());
    return line.text();
}

// Writes the loaded volume to out and its description to standard output;
// the exit status.
int exportVolume(const std::string &out, const LoadedVolume &loaded, double seconds)
{
    const size_t bytes = exportedBytes(loaded);
    const uint8_t *samples = loaded.volume->data()->data();
    std::string writeError;
    const std::string sha256 = hashWhileWriting(out, samples, bytes, writeError);
    if (!writeError.empty())
        return VLCommandVolume::fail(1, out + " could not be written: " + writeError);
    if (sha256.empty())
        return VLCommandVolume::fail(1, "the samples written to " + out + " could not be hashed");
    const std::string line = describe(loaded, bytes, sha256, seconds) + "\n";
    // The line is the command's result: losing it is a failure too.
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        return VLCommandVolume::fail(1, std::string("the description could not be written: ") + std::strerror(errno));
    return 0;
}

} // namespace

std::optional<VLExportRawCommand::Options> VLExportRawCommand::parse(const std::vector<std::string> &args,
                                                                     std::string &error)
{
    Options options;
    std::optional<size_t> volume;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data") {
            if (i + 1 >= args.size() || options.data) {
                error = "--data needs one data file";
                return std::nullopt;
            }
            options.data = args[++i];
        } else if (args[i] == "--series") {
            if (!VLSourceArguments::takeSeries(args, i, options.series, error))
                return std::nullopt;
        } else if (args[i] == "--volume") {
            if (!VLSourceArguments::takeVolume(args, i, volume, error))
                return std::nullopt;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (!VLSourceArguments::takeInto(options, positional, options.data, "--export-raw", "OUT", error))
        return std::nullopt;
    options.volume = volume.value_or(0);
    return options;
}

int VLExportRawCommand::run(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    VLReadingDocument document;
    if (const int status =
            VLCommandVolume::load({options.path, options.data, options.series, options.volume, "--export-raw"}, document))
        return status;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A tilted or unevenly spaced stack is exported as its regular grid, as
    // the multi-planar panes and 3D see it.
    LoadedVolume exported = document.opened();
    exported.volume = exported.gridVolume();
    return exportVolume(options.out, exported, seconds);
}
