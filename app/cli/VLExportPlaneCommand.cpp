/*
 * Cuts one plane or slab out of a loaded volume and writes its samples to a file, with a JSON line
 * describing them. parse gathers the option values as text and has readRequest turn them into a
 * plane request; run loads the volume, tests the request against it and hands both to exportPlane.
 * The request can only be tested fully after loading, because the valid indices depend on the
 * volume. The JSON line is printed last, once the file has been written and closed.
 */
#include "VLExportPlaneCommand.h"

#include "VLCommandUsage.h"
#include "VLCommandVolume.h"
#include "VLReadingDocument.h"
#include "VLData.h"
#include "VLJsonLine.h"
#include "VLSha256.h"
#include "VLSourceArguments.h"
#include "VLVolumeSource.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole text must be one number: "12" passes, while "12x", "+5", an empty text and a value too
// large for 64 bits are refused. "-1" does parse, so the caller has to check the sign.
bool readInteger(const std::string &text, int64_t &value)
{
    const char *end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

// The plane, index and slab options as a request; false, with error set, when
// one is missing or malformed.
bool readRequest(const std::optional<std::string> &plane, const std::optional<std::string> &index,
                 const std::optional<std::string> &slab, VLPlaneRequest &request, std::string &error)
{
    // A missing --plane and an unknown name both end up as no axis and share one message.
    const std::optional<VLPlaneAxis> axis = plane ? VLPlaneExtract::axisNamed(*plane) : std::nullopt;
    if (!axis) {
        error = "--plane needs axial, coronal or sagittal";
        return false;
    }
    request.axis = *axis;
    if (!index || !readInteger(*index, request.index) || request.index < 0) {
        error = "--index needs a plane number from 0";
        return false;
    }
    // Without --slab the defaults of VLPlaneRequest apply; only a --slab that is given but
    // malformed leaves this empty.
    const std::optional<VLPlaneRequest> combined = slab ? VLPlaneExtract::slabNamed(*slab) : VLPlaneRequest{};
    if (!combined) {
        error = "--slab needs max, min or mean, a colon and a count of at least 1";
        return false;
    }
    // Just these two fields are copied, since combined carries its own axis and index, which would
    // overwrite the ones read above.
    request.slab = combined->slab;
    request.count = combined->count;
    return true;
}

// The one value an option takes; false, with error set, when it is missing or repeated.
bool takeValue(const std::vector<std::string> &args, size_t &i, std::optional<std::string> &value, std::string &error)
{
    // A value already set means the option came twice, so "--index 3 --index 4" fails at the
    // second --index. On success i is left on the value, and the caller's loop then steps past it.
    if (i + 1 >= args.size() || value) {
        error = args[i] + " needs one value";
        return false;
    }
    value = args[++i];
    return true;
}

// A float spacing as the double its shortest decimal form names, so that
// 0.7f is written 0.7 and not 0.699999988.
double shortest(float value)
{
    std::array<char, 32> text{};
    // to_chars writes no terminator, so one byte is held back for the one strtod needs.
    const auto written = std::to_chars(text.data(), text.data() + text.size() - 1, value);
    *written.ptr = '\0';
    return std::strtod(text.data(), nullptr);
}

// Writes the samples to path; empty on success, else the reason. A regular
// file left half written is removed.
std::string writeFile(const std::string &path, const std::vector<int16_t> &samples)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return std::strerror(errno);
    const size_t bytes = samples.size() * sizeof(int16_t);
    // An empty plane skips fwrite and counts as written.
    const bool written = bytes == 0 || std::fwrite(samples.data(), 1, bytes, file) == bytes;
    // Saved at once, because fstat and fclose may change errno before the reason is put together.
    const int writeError = errno;
    struct stat status {};
    // Asked while the file is still open, as the descriptor is gone after fclose. A device or pipe
    // given as OUT must not be unlinked after a failure.
    const bool regular = ::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    // fclose flushes what is still buffered, so a full disc may show only here; success therefore
    // needs both results.
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return {};
    // If the writing went well, the failure came from fclose and errno is still its own. The text
    // is taken before unlink, which may set errno again.
    const std::string reason = std::strerror(written ? errno : writeError);
    if (regular)
        ::unlink(path.c_str());
    return reason;
}

std::string describe(const VLPlaneRequest &request, const VLPlaneShape &shape, size_t bytes, const std::string &sha256)
{
    const std::array<double, 2> spacing{shortest(float(shape.columnSpacing)), shortest(float(shape.rowSpacing))};
    VLJsonLine line;
    line.add("plane", VLPlaneExtract::nameOf(request.axis))
        .add("index", request.index)
        .add("width", shape.width)
        .add("height", shape.height)
        .addNumbers("spacing", spacing)
        .add("bytes", static_cast<uint64_t>(bytes))
        .add("sha256", sha256);
    return line.text() + "\n";
}

int exportPlane(const VLExportPlaneCommand::Options &options, const VLData &volume)
{
    const std::vector<int16_t> samples = VLPlaneExtract::extract(volume, options.request);
    const VLPlaneShape shape = VLPlaneExtract::shapeOf(volume, options.request.axis);
    const size_t bytes = samples.size() * sizeof(int16_t);
    const std::string writeError = writeFile(options.out, samples);
    if (!writeError.empty())
        return VLCommandVolume::fail(1, options.out + " could not be written: " + writeError);
    // The hash is taken from the samples in memory, the same bytes that were handed to the file;
    // 262144 samples make 524288 bytes.
    const std::string sha256 = vlSha256Hex(samples.data(), bytes);
    if (sha256.empty())
        return VLCommandVolume::fail(1, "the samples written to " + options.out + " could not be hashed");
    const std::string line = describe(options.request, shape, bytes, sha256);
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        return VLCommandVolume::fail(1, std::string("the description could not be written: ") + std::strerror(errno));
    return 0;
}

} // namespace

// fwrite copies memory unchanged, so the sample 258 (0x0102) lands in the file as the bytes 02 01.
// A big-endian build stops here instead of writing swapped samples.
static_assert(std::endian::native == std::endian::little, "OUT holds the samples as they lie in memory");

std::optional<VLExportPlaneCommand::Options> VLExportPlaneCommand::parse(const std::vector<std::string> &args,
                                                                         std::string &error)
{
    std::optional<std::string> plane, index, slab, series;
    std::optional<size_t> volume;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        bool taken = true;
        if (args[i] == "--plane")
            taken = takeValue(args, i, plane, error);
        else if (args[i] == "--index")
            taken = takeValue(args, i, index, error);
        else if (args[i] == "--slab")
            taken = takeValue(args, i, slab, error);
        else if (args[i] == "--series")
            taken = takeValue(args, i, series, error);
        else if (args[i] == "--volume")
            taken = VLSourceArguments::takeVolume(args, i, volume, error);
        else
            positional.push_back(args[i]);
        if (!taken)
            return std::nullopt;
    }
    Options options;
    // Checked after the loop because the options may come in any order. The first problem found is
    // the one reported: plane, index, slab, series, then the operands.
    if (!readRequest(plane, index, slab, options.request, error))
        return std::nullopt;
    // Parsed only to refuse a malformed value early; the text itself is what goes on to the
    // loader.
    if (series && !VLSeriesChoice::parse(*series)) {
        error = "--series needs one UID[:STACK]";
        return std::nullopt;
    }
    options.series = series;
    options.volume = volume.value_or(0);
    if (!VLSourceArguments::takeInto(options, positional, std::nullopt, "--export-plane", "OUT", error))
        return std::nullopt;
    return options;
}

int VLExportPlaneCommand::run(const Options &options)
{
    VLReadingDocument document;
    if (const int status = VLCommandVolume::load(
            {options.path, std::nullopt, options.series, options.volume, "--export-plane"}, document))
        return status;
    // A plane of a tilted or unevenly spaced stack is cut from its regular grid.
    const VLData &volume = *document.opened().gridVolume();
    // Colour is ruled out before the request is examined, so a bad index on a colour volume still
    // gets this message and status 1.
    if (document.window().photointerpret == 0)
        return VLCommandVolume::fail(1, "an RGB volume has no grey planes to export");
    const std::string problem = VLPlaneExtract::problem(volume, options.request);
    // An index past the plane axis is a misuse; a buffer short of the volume is not.
    if (!VLPlaneExtract::indexFits(volume, options.request))
        return VLCommandUsage::misuse("--export-plane", problem);
    // The index is known to fit by now, so what remains is a fault of the volume and not of the
    // arguments. exportPlane relies on this check and does not repeat it.
    if (!problem.empty())
        return VLCommandVolume::fail(1, problem);
    return exportPlane(options, volume);
}
