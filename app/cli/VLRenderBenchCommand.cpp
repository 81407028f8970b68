/*
 * Measures how long the 3D renderer takes per frame, drawing offscreen while the volume turns. The
 * arguments are checked and stored by parse; measure then creates the target, loads the volume,
 * draws one untimed frame and times the rest one by one. The times are reduced to a median and a
 * 90th percentile and printed as one JSON line with the settings used. The GL work depends on
 * order: the target is bound before the renderer draws or releases anything.
 */
#include "VLRenderBenchCommand.h"

#include "VLCommandVolume.h"
#include "VLSourceArguments.h"
#include "VLReadingDocument.h"
#include "VLJsonLine.h"
#include "VLModeArguments.h"
#include "VLOffscreenTarget.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLVolumeSource.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The whole text has to be a positive number that fits an int, so "12x", "0" and an overflowing
// value are all refused.
bool parseCount(const std::string &text, int &value)
{
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && value > 0;
}

// Splits at the first x: "1920x1080" gives 1920 and 1080, while "10x20x30" fails because "20x30"
// is not a whole number.
bool parseSize(const std::string &text, int &width, int &height)
{
    const size_t x = text.find('x');
    return x != std::string::npos && parseCount(text.substr(0, x), width) && parseCount(text.substr(x + 1), height) &&
           width <= 16384 && height <= 16384;
}

bool takeOption(const std::string &name, const std::string &value, VLRenderBenchCommand::Options &options)
{
    if (name == "--size")
        return parseSize(value, options.width, options.height);
    if (name == "--frames")
        return parseCount(value, options.frames) && options.frames <= 100000;
    if (name == "--preset") {
        options.preset = value;
        return VLRenderer3D::hasPreset(QString::fromStdString(value));
    }
    if (name == "--blend") {
        options.blend = VLTransferFunction::blendNamed(value);
        return options.blend.has_value();
    }
    if (name == "--volume")
        return VLSourceArguments::parseVolume(value, options.volume);
    // Takes whatever name is left, so an option added to takesValue needs its own branch above, or
    // its value would be read as a series.
    options.series = value; // --series
    return VLSeriesChoice::parse(value).has_value();
}

bool takesValue(const std::string &arg)
{
    return arg == "--size" || arg == "--frames" || arg == "--preset" || arg == "--blend" || arg == "--series" ||
           arg == "--volume";
}

} // namespace

double VLRenderBenchCommand::percentile(std::vector<double> times, double fraction)
{
    if (times.empty())
        return 0.0;
    std::sort(times.begin(), times.end());
    // The clamp below keeps a fraction of 0 at the first element and one above 1 at the last.
    const auto rank = size_t(std::ceil(fraction * double(times.size())));
    return times[std::clamp<size_t>(rank, 1, times.size()) - 1];
}

int VLRenderBenchCommand::measure(const Options &options)
{
    VLOffscreenTarget target;
    QString problem;
    // Creating the target first means that a machine unable to render fails before time is spent
    // on loading.
    if (!target.create(QSize(options.width, options.height), &problem))
        return VLCommandVolume::fail(1, problem.toStdString());
    // The volume the 3D viewer would get: the sample, or PATH opened as the
    // viewer opens it.
    VLReadingDocument document;
    if (const int status = VLCommandVolume::load(
            {options.path, std::nullopt, options.series, options.volume, "--render-bench"}, document))
        return status;
    // A tilted or unevenly spaced stack is rendered from its regular grid, as the 3D viewer renders it.
    const std::shared_ptr<const VLData> volume = document.opened().gridVolume();

    VLRenderer3D renderer(nullptr, volume);
    renderer.updateVolumeDataWithVLData(*volume);
    renderer.setPreset(VLRenderer3D::builtInPreset(QString::fromStdString(options.preset)));
    // Comes after the preset, so that a blend asked for has the last word.
    if (options.blend)
        renderer.setBlend(*options.blend);
    renderer.drawableSizeWillChange(nullptr, QSizeF(target.size()));
    target.bind();
    // One frame outside the measurement: the upload of the volume and the
    // brick grid happen once per volume, not per frame.
    renderer.drawFrame({});
    // Ends the untimed frame before the loop, so its work is not charged to the first measurement.
    target.finish();
    renderer.setInteractive(options.interactive);

    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    std::vector<double> times;
    for (int i = 0; i < options.frames; ++i) {
        // Turns the view by 2 degrees, in radians, so each frame shows a new angle and 180 frames
        // make a full turn. The step is taken before the clock starts.
        renderer.setYrot(renderer.yrot() + float(2.0 * M_PI / 180.0));
        QElapsedTimer clock;
        clock.start();
        target.bind();
        renderer.drawFrame({});
        // GL calls may return before the work is done; waiting here makes the time cover the
        // rendering and not just the handing over of commands.
        gl->glFinish();
        // Nanoseconds to milliseconds: 16700000 becomes 16.7.
        times.push_back(double(clock.nsecsElapsed()) / 1.0e6);
    }
    // Read from the renderer before its resources go. The line thus reports whether the last frame
    // was really reduced, not whether --interactive was given.
    const bool reduced = renderer.lastFrameReduced();
    // GL objects must be deleted with their context current, hence the bind before the release.
    target.bind();
    renderer.releaseGL();

    VLJsonLine line;
    line.add("width", options.width)
        .add("height", options.height)
        .add("frames", options.frames)
        .add("medianMs", percentile(times, 0.5))
        .add("p90Ms", percentile(times, 0.9))
        .add("stepMm", renderer.state().stepMm())
        .add("preset", options.preset)
        .add("blend", VLTransferFunction::blendName(renderer.blend()))
        .add("interactive", reduced);
    std::printf("%s\n", line.text().c_str());
    return 0;
}

std::optional<VLRenderBenchCommand::Options> VLRenderBenchCommand::parse(const std::vector<std::string> &args,
                                                                         std::string &error)
{
    Options options;
    // The callback writes straight into options, so after a successful read only the flag and the
    // operand are left to copy.
    const std::optional<VLModeArguments> read = VLModeArguments::read(
        args, takesValue,
        [&](const std::string &name, const std::string &value) { return takeOption(name, value, options); },
        {"--interactive"}, error);
    if (!read)
        return std::nullopt;
    if (read->operands.size() > 1) {
        error = "more than one PATH";
        return std::nullopt;
    }
    options.interactive = read->has("--interactive");
    // Without an operand the path stays unset, which makes measure load the sample volume.
    if (!read->operands.empty())
        options.path = read->operands[0];
    return options;
}
