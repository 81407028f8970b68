#include "VLSnapshotCommand.h"

#include "VLData.h"
#include "VLJsonLine.h"
#include "VLOffscreenTarget.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLSourceArguments.h"
#include "VLVolumeSource.h"

#include <QGuiApplication>
#include <QImage>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <type_traits>

namespace {

int fail(int status, const std::string &message)
{
    std::fprintf(stderr, "vlview: %s\n", message.c_str());
    return status;
}

// The whole text as one number. from_chars reads "nan" and "inf" as floats;
// no option means anything by them (a NaN zoom or angle poisons every matrix
// of the frame), so they are refused like any other bad value.
template <typename Number>
bool parseNumber(const std::string &text, Number &value)
{
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end)
        return false;
    if constexpr (std::is_floating_point_v<Number>)
        return std::isfinite(value);
    return true;
}

template <size_t N>
bool parseList(const std::string &text, std::array<float, N> &values)
{
    size_t start = 0;
    for (size_t i = 0; i < N; ++i) {
        const size_t comma = i + 1 < N ? text.find(',', start) : text.size();
        if (comma == std::string::npos || !parseNumber(text.substr(start, comma - start), values[i]))
            return false;
        start = comma + 1;
    }
    return start == text.size() + 1;
}

bool parseSize(const std::string &text, int &width, int &height)
{
    const size_t x = text.find('x');
    return x != std::string::npos && parseNumber(text.substr(0, x), width) &&
           parseNumber(text.substr(x + 1), height) && width > 0 && height > 0 && width <= 16384 && height <= 16384;
}

// One option and its value; false with error set when the value is wrong.
bool takeOption(const std::string &name, const std::string &value, VLSnapshotCommand::Options &options,
                std::string &error)
{
    bool ok = true;
    if (name == "--snapshot-3d") {
        options.out3D = value;
    } else if (name == "--size") {
        ok = parseSize(value, options.width, options.height);
    } else if (name == "--slice") {
        ok = parseNumber(value, options.slice.emplace());
    } else if (name == "--wl") {
        ok = parseNumber(value, options.wl.emplace());
    } else if (name == "--ww") {
        ok = parseNumber(value, options.ww.emplace());
    } else if (name == "--rot") {
        ok = parseList(value, options.rot.emplace());
    } else if (name == "--zoom") {
        ok = parseNumber(value, options.zoom.emplace());
    } else if (name == "--cut") {
        ok = parseList(value, options.cut.emplace());
    } else if (name == "--clut") {
        ok = parseNumber(value, options.clut.emplace()) && (*options.clut == 0 || *options.clut == 1);
    } else if (name == "--data") {
        options.data = value;
    } else if (name == "--series") {
        ok = VLSeriesChoice::parse(value).has_value();
        options.series = value;
    }
    if (!ok)
        error = "bad value for " + name + ": " + value;
    return ok;
}

bool takesValue(const std::string &arg)
{
    static const char *const names[] = {"--snapshot-3d", "--size", "--slice", "--wl",   "--ww",
                                        "--rot",         "--zoom", "--cut",   "--clut", "--data", "--series"};
    for (const char *name : names)
        if (arg == name)
            return true;
    return false;
}

void printUsage()
{
    std::fputs("usage: vlview [--trace] --snapshot OUT.png [--snapshot-3d OUT3D.png] [--size WxH] [--slice Z]\n"
               "              [--wl L --ww W] [--rot X,Y,Z] [--zoom F] [--cut XLO,XHI,YLO,YHI,ZLO,ZHI]\n"
               "              [--clut 0|1] [--data RAW] [--series UID[:STACK]] [PATH]\n",
               stderr);
}

// Makes PATH the 2D renderer's current volume as opening it in the viewer would.
int load(const VLSnapshotCommand::Options &options, VLRenderer2D &renderer)
{
    if (!options.path)
        return 0;
    VLSourceRequest request{*options.path, std::nullopt, std::nullopt};
    if (options.data)
        request.data = *options.data;
    if (options.series)
        request.series = VLSeriesChoice::parse(*options.series);
    const VLOpenResult opened = VLVolumeSource::open(request);
    if (!opened.ok())
        return fail(1, opened.failure().reason);
    if (opened.value().nrrd)
        renderer.updateVolumeDataWithNRRDfmt(*opened.value().nrrd);
    else
        renderer.showSeries(opened.value().volume, *opened.value().dictionary->objectForKey("1"));
    return 0;
}

// Running out of memory while loading ends the mode with one clear line.
int loadWithinMemory(const VLSnapshotCommand::Options &options, VLRenderer2D &renderer)
{
    try {
        return load(options, renderer);
    } catch (const std::bad_alloc &) {
        return fail(1, "not enough memory to load " + options.path.value_or("the sample volume"));
    }
}

int save(VLOffscreenTarget &target, const std::string &file, const char *view, int64_t wl, int64_t ww)
{
    target.finish();
    if (!target.image().save(QString::fromStdString(file), "PNG"))
        return fail(1, "cannot write " + file);
    VLJsonLine line;
    line.add("file", file)
        .add("view", view)
        .add("width", target.size().width())
        .add("height", target.size().height())
        .add("wl", wl)
        .add("ww", ww);
    std::printf("%s\n", line.text().c_str());
    return 0;
}

int draw2D(const VLSnapshotCommand::Options &options, VLOffscreenTarget &target, VLRenderer2D &renderer)
{
    if (options.slice) {
        const uint64_t depth = renderer.state().depth;
        if (*options.slice < 0 || uint64_t(*options.slice) >= depth)
            return fail(2, "--slice " + std::to_string(*options.slice) + " is outside the volume's slices 0 to " +
                               std::to_string(depth == 0 ? 0 : depth - 1));
        renderer.setSelectedZ(*options.slice);
    }
    if (options.wl)
        renderer.setWl(*options.wl);
    if (options.ww)
        renderer.setWw(*options.ww);
    renderer.drawableSizeWillChange(nullptr, QSizeF(target.size()));
    target.bind();
    renderer.drawFrame({});
    return save(target, options.out, "2D", renderer.wl(), renderer.ww());
}

int draw3D(const VLSnapshotCommand::Options &options, VLOffscreenTarget &target, VLRenderer3D &renderer)
{
    if (options.wl)
        renderer.setWl(*options.wl);
    if (options.ww)
        renderer.setWw(*options.ww);
    if (options.rot) {
        renderer.setXrot((*options.rot)[0]);
        renderer.setYrot((*options.rot)[1]);
        renderer.setZrot((*options.rot)[2]);
    }
    if (options.zoom)
        renderer.setZoom(*options.zoom);
    if (options.cut) {
        const std::array<float, 6> &cut = *options.cut;
        renderer.setXceptBtm(cut[0]);
        renderer.setXcept(cut[1]);
        renderer.setYceptBtm(cut[2]);
        renderer.setYcept(cut[3]);
        renderer.setZceptBtm(cut[4]);
        renderer.setZcept(cut[5]);
    }
    if (options.clut)
        renderer.setClutmode(*options.clut);
    renderer.drawableSizeWillChange(nullptr, QSizeF(target.size()));
    target.bind();
    renderer.drawFrame({});
    return save(target, *options.out3D, "3D", renderer.wl(), renderer.ww());
}

// Opening the 3D viewer refuses colour series and volumes of fewer than 3 slices.
int refuse3D(const VLFrameState2D &state)
{
    if (state.colourSamples)
        return fail(1, "an RGB series has no 3D view");
    if (state.depth < 3)
        return fail(1, "the 3D view needs at least 3 slices; this volume has " + std::to_string(state.depth));
    return 0;
}

} // namespace

int VLSnapshotCommand::draw(const Options &options)
{
    VLOffscreenTarget target;
    QString error;
    if (!target.create(QSize(options.width, options.height), &error))
        return fail(1, error.toStdString());

    // A given PATH replaces the sample at once, so the sample is not read for it.
    VLRenderer2D renderer2D(nullptr, options.path ? std::make_shared<VLData>() : nullptr);
    int status = loadWithinMemory(options, renderer2D);
    if (status == 0)
        status = draw2D(options, target, renderer2D);
    if (status == 0 && options.out3D)
        status = refuse3D(renderer2D.state());
    if (status == 0 && options.out3D) {
        const std::shared_ptr<const VLData> volume = renderer2D.vldata();
        VLRenderer3D renderer3D(nullptr, volume);
        renderer3D.updateVolumeDataWithVLData(*volume);
        status = draw3D(options, target, renderer3D);
        target.bind();
        renderer3D.releaseGL();
    }
    target.bind();
    renderer2D.releaseGL();
    return status;
}

std::optional<VLSnapshotCommand::Options> VLSnapshotCommand::parse(const std::vector<std::string> &args,
                                                                   std::string &error)
{
    Options options;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (takesValue(args[i])) {
            if (i + 1 >= args.size()) {
                error = args[i] + " needs a value";
                return std::nullopt;
            }
            if (!takeOption(args[i], args[i + 1], options, error))
                return std::nullopt;
            ++i;
        } else if (args[i].rfind("--", 0) == 0) {
            error = "unknown option " + args[i];
            return std::nullopt;
        } else {
            positional.push_back(args[i]);
        }
    }
    const std::optional<VLSourceArguments> source =
        VLSourceArguments::take(positional, options.data, "--snapshot", "OUT.png", error);
    if (!source)
        return std::nullopt;
    options.out = source->out;
    options.path = source->path;
    return options;
}

int VLSnapshotCommand::run(int &argc, char **argv, const std::vector<std::string> &args)
{
    std::string error;
    const std::optional<Options> options = parse(args, error);
    if (!options) {
        std::fprintf(stderr, "vlview: %s\n", error.c_str());
        printUsage();
        return 2;
    }
    // Without any display Qt's default platform would abort; the offscreen
    // platform starts, and then reports that it has no OpenGL.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return draw(*options);
}
