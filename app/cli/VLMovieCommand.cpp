/*
 * Makes an H.264 movie from command-line arguments. parse() reads the options and checks that they
 * fit together; make() loads the volume, shows it in a 2D renderer and passes both to write().
 * There a function from frame index to image is chosen, and encode() draws each frame through it
 * into the movie writer. For a cine over several volumes that function also swaps the volume in
 * the shared renderer before drawing. The JSON line is printed only once the writer has finished
 * the file.
 */
#include "VLMovieCommand.h"

#include "VLCommandVolume.h"
#include "VLReadingDocument.h"
#include "VLData.h"
#include "VLJsonLine.h"
#include "VLModeArguments.h"
#include "VLMovieWriter.h"
#include "VLPlanePlacement.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLSourceArguments.h"
#include "VLVolumeSource.h"


#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

// The whole text must be a number from 1 to largest: "25x" fails because parsing stops before the
// end, and empty or overflowing text fails with an error code. A number out of range has already
// been stored in value when false is returned, so callers must drop it.
bool parseCount(const std::string &text, int &value, int largest)
{
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && value >= 1 && value <= largest;
}

// Splits at the first x, so "800x600" gives 800 and 600, while "800x600x2" fails because "600x2"
// is not a plain number.
bool parseSize(const std::string &text, int &width, int &height)
{
    const size_t x = text.find('x');
    return x != std::string::npos && parseCount(text.substr(0, x), width, 16384) &&
           parseCount(text.substr(x + 1), height, 16384);
}

// Compares with the names VLPlanePlacement gives, so the accepted spellings follow that class.
// Other text leaves plane empty.
bool parsePlane(const std::string &text, std::optional<VLPlane> &plane)
{
    plane.reset();
    for (VLPlane candidate : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal})
        if (text == VLPlanePlacement::planeName(candidate))
            plane = candidate;
    return plane.has_value();
}

// One option and its value; false when the value is wrong.
bool takeOption(const std::string &name, const std::string &value, VLMovieCommand::Options &options)
{
    if (name == "--fps")
        return parseCount(value, options.fps, 120);
    if (name == "--size")
        return parseSize(value, options.width, options.height);
    if (name == "--frames")
        return parseCount(value, options.turnFrames, 3600);
    if (name == "--plane")
        return parsePlane(value, options.plane);
    if (name == "--preset") {
        options.preset = value;
        // Checked while parsing, so an unknown preset is refused before a volume is loaded.
        return VLRenderer3D::hasPreset(QString::fromStdString(value));
    }
    if (name == "--data") {
        options.data = value;
        return true;
    }
    // Reached by elimination: takesValue() must list just the names handled here, since a name
    // added there alone would be stored as the series.
    options.series = value; // --series
    return VLSeriesChoice::parse(value).has_value();
}

bool takesValue(const std::string &arg)
{
    static const char *const names[] = {"--fps",    "--size",   "--frames", "--plane",
                                        "--preset", "--series", "--data"};
    for (const char *name : names)
        if (arg == name)
            return true;
    return false;
}

// The kind of movie and the options that belong to only one kind.
bool consistent(const VLMovieCommand::Options &options, bool cine, bool rotate, bool framesGiven,
                std::string &error)
{
    // Equal means both kinds were asked for or neither was; either way there is no single movie to
    // make.
    if (cine == rotate)
        error = "--movie needs one of --cine and --rotate-3d";
    else if (options.plane && !cine)
        error = "--plane goes with --cine";
    else if ((options.preset || framesGiven) && !rotate)
        error = std::string(options.preset ? "--preset" : "--frames") + " goes with --rotate-3d";
    // Relies on error being empty on entry, since the branches above set it only when they find a
    // conflict.
    return error.empty();
}

// seconds: how long drawing and encoding took, as the other modes time their work.
void printLine(const VLMovieCommand::Options &options, const VLMovieWriter::Settings &settings, int frames,
               double seconds)
{
    VLJsonLine line;
    line.add("file", options.out)
        .add("frames", frames)
        .add("width", settings.width)
        .add("height", settings.height)
        .add("fps", settings.fps)
        .add("seconds", seconds);
    // The settings hold the evened sides, the options those asked for. A request for 801x600 is
    // written as 802x600, and the line then reports both sizes.
    if (settings.width != options.width || settings.height != options.height)
        line.add("requestedWidth", options.width)
            .add("requestedHeight", options.height)
            .add("note", "H.264 in yuv420p needs an even width and height; the size was rounded up");
    std::printf("%s\n", line.text().c_str());
}

// Frame index of the movie as RGB888; a null image, with the reason in
// error, when it could not be drawn.
using FrameAt = std::function<QImage(int index, QString *error)>;

// Draws every frame into the writer; the exit status.
int encode(int count, const FrameAt &frameAt, VLMovieWriter &writer)
{
    for (int i = 0; i < count; ++i) {
        QString problem;
        const QImage image = frameAt(i, &problem);
        if (image.isNull())
            return VLCommandVolume::fail(1, problem.toStdString());
        // The stride is passed along because a QImage may pad its rows: 802 RGB pixels take 2406
        // bytes, but a row aligned to four bytes takes 2408.
        const VLResult<bool> added =
            writer.addFrame(image.constBits(), size_t(image.bytesPerLine()), size_t(image.sizeInBytes()));
        if (!added.ok())
            return VLCommandVolume::fail(1, added.failure().reason);
    }
    return 0;
}

// The cine of a stack of several volumes (phases, echoes, time points): one
// frame per volume at the middle slice, each volume read as its
// turn comes and let go after, at the first volume's window, as the viewer
// plays volumes.
FrameAt volumeFrames(VLMovieFrames &frames, VLRenderer2D &source, const VLReadingDocument &document)
{
    // The slice is fixed once from the volume showing now and used for every frame: a depth of 25
    // gives slice 12. The minimum keeps the 64-bit value within int.
    const int slice = int(std::min<uint64_t>(source.state().depth / 2, INT32_MAX));
    // The lambda holds references, so frames, source and document must outlive it; write() and
    // make() keep them alive until encoding is over.
    return [&frames, &source, &document, slice](int index, QString *error) {
        const VLOpenedVolume &first = document.opened();
        // The first volume is already open in the document, so it is shown again without a second
        // read.
        if (index == 0) {
            source.show(first.volume, document.window());
        } else {
            VLOpenResult opened = VLVolumeSource::openVolume(first.stack, size_t(index));
            if (!opened.ok()) {
                *error = QString::fromStdString(opened.failure().reason);
                return QImage();
            }
            source.show(opened.value().volume, document.window());
        }
        return frames.frame(slice, error);
    };
}

int write(const VLMovieCommand::Options &options, VLRenderer2D &source, const VLReadingDocument &document)
{
    // Started after make() has loaded the document, so that load is not in the reported seconds.
    // Reading the further volumes of a stack during encoding is.
    const auto started = std::chrono::steady_clock::now();
    VLMovieWriter::Settings settings;
    settings.width = VLMovieWriter::evenSide(options.width);
    settings.height = VLMovieWriter::evenSide(options.height);
    settings.fps = options.fps;
    settings.pixels = VLMovieWriter::Pixels::rgb;

    VLMovieFrames::Settings drawing;
    drawing.kind = options.kind;
    drawing.plane = options.plane;
    // The frames are drawn at the evened size, so that they match the size the writer is opened
    // with.
    drawing.size = QSize(settings.width, settings.height);
    drawing.turnFrames = options.turnFrames;
    if (options.preset)
        drawing.preset = QString::fromStdString(*options.preset);
    VLMovieFrames frames;
    QString problem;
    if (!frames.prepare(source, drawing, &problem))
        return VLCommandVolume::fail(1, problem.toStdString());
    const VLOpenedVolume &opened = document.opened();
    // Volumes are played only for a cine without a plane on a stack of more than one. In the other
    // cases VLMovieFrames decides the count and draws by its own index.
    const bool volumes = options.kind == VLMovieFrames::Kind::cine && !options.plane && opened.stack &&
                         opened.stack->volumeCount > 1;
    const int count = volumes ? int(std::min<size_t>(opened.stack->volumeCount, INT32_MAX)) : frames.count();
    const FrameAt frameAt = volumes ? volumeFrames(frames, source, document)
                                    : FrameAt([&frames](int index, QString *error) { return frames.frame(index, error); });
    // Tested before the writer is opened, so an empty movie ends with status 2 without the output
    // being started.
    if (count == 0)
        return VLCommandVolume::fail(2, "a movie needs at least one frame; this one has none");

    VLMovieWriter writer;
    const VLResult<bool> ready = writer.open(options.out, settings);
    if (!ready.ok())
        return VLCommandVolume::fail(1, ready.failure().reason);
    if (const int status = encode(count, frameAt, writer))
        return status; // the writer's destructor removes the unfinished file
    // Finishing can fail even when every frame was accepted, so success is reported only after
    // this check.
    const VLResult<bool> finished = writer.finish();
    if (!finished.ok())
        return VLCommandVolume::fail(1, finished.failure().reason);
    printLine(options, settings, count,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}

} // namespace

int VLMovieCommand::make(const Options &options)
{
    VLReadingDocument document;
    if (const int status = VLCommandVolume::load({options.path, options.data, options.series}, document))
        return status;
    VLRenderer2D source(nullptr, document.volume());
    source.show(document.volume(), document.window());
    return write(options, source, document);
}

std::optional<VLMovieCommand::Options> VLMovieCommand::parse(const std::vector<std::string> &args,
                                                             std::string &error)
{
    Options options;
    bool framesGiven = false;
    const std::optional<VLModeArguments> read = VLModeArguments::read(
        args, takesValue,
        [&](const std::string &name, const std::string &value) {
            // turnFrames has a default of 180, so its value cannot tell whether --frames was
            // given. The flag lets consistent() refuse --cine --frames 180 as well.
            framesGiven = framesGiven || name == "--frames";
            return takeOption(name, value, options);
        },
        {"--cine", "--rotate-3d"}, error);
    if (!read || !VLSourceArguments::takeInto(options, read->operands, options.data, "--movie", "OUT.mp4", error))
        return std::nullopt;
    const bool rotate = read->has("--rotate-3d");
    if (!consistent(options, read->has("--cine"), rotate, framesGiven, error))
        return std::nullopt;
    options.kind = rotate ? VLMovieFrames::Kind::rotate3D : VLMovieFrames::Kind::cine;
    return options;
}
