#include "VLExportRawCommand.h"

#include "VLData.h"
#include "VLJsonLine.h"
#include "VLNrrdImport.h"
#include "VLSeriesLoader.h"
#include "VLSourceArguments.h"
#include "VLSha256.h"
#include "VLVolumeBuilder.h"
#include "VLWindowValues.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>

namespace {

// The volume a source gave, with what the 2D view would start it with.
struct LoadedVolume {
    VLData volume;
    VLWindowValues window;
    size_t files = 0;
    size_t slices = 0;
    size_t skipped = 0;
};

bool fail(const std::string &message)
{
    std::fprintf(stderr, "vlview: %s\n", message.c_str());
    return false;
}

bool loadSample(LoadedVolume &loaded)
{
    loaded.volume = *VLData::initWithBundle();
    loaded.window = VLWindowValues::forSample();
    return loaded.volume.data() != nullptr || fail("the sample volume could not be made");
}

bool loadNrrd(const VLExportRawCommand::Options &options, LoadedVolume &loaded)
{
    std::optional<std::filesystem::path> data;
    if (options.data)
        data = *options.data;
    const std::optional<NRRDfmt> record = VLNrrdImport::import(*options.path, data);
    if (!record)
        return fail("the NRRD volume " + *options.path + " was not imported (see the lines above)");
    VLVolumeBuilder::applyNrrd(*record, loaded.volume);
    loaded.window = VLWindowValues::forSample();
    return true;
}

bool loadDicom(const VLExportRawCommand::Options &options, LoadedVolume &loaded)
{
    const VLSeriesLoadResult result = VLSeriesLoader::loadAndWait(*options.path);
    loaded.files = result.files;
    loaded.slices = result.slices;
    loaded.skipped = result.skipped;
    if (result.outOfMemory)
        return fail("not enough memory to load " + *options.path);
    if (!result.usable())
        return fail("no DICOM slice could be loaded from " + *options.path + " (see the lines above)");
    if (!VLVolumeBuilder::joinDictionary(*result.dictionary, loaded.volume))
        return fail("the slices of " + *options.path + " could not be joined into a volume");
    loaded.window = VLWindowValues::forSeries(*result.dictionary->objectForKey("1"));
    return true;
}

bool load(const VLExportRawCommand::Options &options, LoadedVolume &loaded)
{
    if (!options.path)
        return loadSample(loaded);
    if (VLNrrdImport::isHeaderFile(*options.path))
        return loadNrrd(options, loaded);
    return loadDicom(options, loaded);
}

// Running out of memory while loading ends the mode with one clear line.
bool loadWithinMemory(const VLExportRawCommand::Options &options, LoadedVolume &loaded)
{
    try {
        return load(options, loaded);
    } catch (const std::bad_alloc &) {
        return fail("not enough memory to load " + options.path.value_or("the sample volume"));
    }
}

// The volume's samples: width × height × depth of them, 4 bytes each for a
// colour series and 2 otherwise; never more than the buffer holds.
size_t exportedBytes(const LoadedVolume &loaded)
{
    const VLData &volume = loaded.volume;
    const uint64_t sampleBytes = loaded.window.photointerpret == 0 ? 4 : 2;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(volume.width(), volume.height(), &bytes) ||
        __builtin_mul_overflow(bytes, volume.depth(), &bytes) || __builtin_mul_overflow(bytes, sampleBytes, &bytes))
        bytes = UINT64_MAX;
    return static_cast<size_t>(std::min<uint64_t>(bytes, volume.data()->size()));
}

bool writeFile(const std::string &path, const uint8_t *bytes, size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    std::remove(path.c_str());
    return false;
}

std::string describe(const LoadedVolume &loaded, size_t bytes, const std::string &sha256, double seconds)
{
    const VLData &volume = loaded.volume;
    VLJsonLine line;
    line.add("width", volume.width())
        .add("height", volume.height())
        .add("depth", volume.depth())
        .add("cellspaceX", volume.cellspaceX())
        .add("cellspaceY", volume.cellspaceY())
        .add("cellspaceZ", volume.cellspaceZ())
        .add("wl", loaded.window.wl)
        .add("ww", loaded.window.ww)
        .add("photointerpret", loaded.window.photointerpret)
        .add("bytes", static_cast<uint64_t>(bytes))
        .add("sha256", sha256)
        .add("files", static_cast<uint64_t>(loaded.files))
        .add("slices", static_cast<uint64_t>(loaded.slices))
        .add("skipped", static_cast<uint64_t>(loaded.skipped))
        .add("seconds", seconds);
    return line.text();
}

void printUsage() { std::fputs("usage: vlview [--trace] --export-raw OUT [--data RAW] [PATH]\n", stderr); }

} // namespace

std::optional<VLExportRawCommand::Options> VLExportRawCommand::parse(const std::vector<std::string> &args,
                                                                     std::string &error)
{
    Options options;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data") {
            if (i + 1 >= args.size() || options.data) {
                error = "--data needs one data file";
                return std::nullopt;
            }
            options.data = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    const std::optional<VLSourceArguments> source =
        VLSourceArguments::take(positional, options.data, "--export-raw", "OUT", error);
    if (!source)
        return std::nullopt;
    options.out = source->out;
    options.path = source->path;
    return options;
}

int VLExportRawCommand::run(int &argc, char **argv, const std::vector<std::string> &args)
{
    std::string error;
    const std::optional<Options> options = parse(args, error);
    if (!options) {
        std::fprintf(stderr, "vlview: %s\n", error.c_str());
        printUsage();
        return 2;
    }
    QCoreApplication application(argc, argv);
    const auto started = std::chrono::steady_clock::now();
    LoadedVolume loaded;
    if (!loadWithinMemory(*options, loaded))
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const size_t bytes = exportedBytes(loaded);
    const uint8_t *samples = loaded.volume.data()->data();
    if (!writeFile(options->out, samples, bytes)) {
        std::fprintf(stderr, "vlview: %s could not be written\n", options->out.c_str());
        return 1;
    }
    const std::string line = describe(loaded, bytes, vlSha256Hex(samples, bytes), seconds) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
}
