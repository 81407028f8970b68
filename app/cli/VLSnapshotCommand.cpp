/*
 * Reads the snapshot options and draws the pictures they ask for offscreen, as PNG files with one
 * JSON line each. Parsing sends each option's value through the readers table into Options, then
 * takes the operands, then checks the options against each other. Drawing hands a viewport layout
 * to VLViewportSnapshot; otherwise it loads the volume, draws the 2D or multi-planar picture and,
 * if asked, a 3D one into the same target. A status passes through these steps: 0 goes on, and the
 * first other value skips the drawing left but still reaches the release of the GL objects.
 */
#include "VLSnapshotCommand.h"

#include "VLCommandVolume.h"
#include "VLReadingDocument.h"
#include "VLData.h"
#include "VLFusionColours.h"
#include "VLJsonLine.h"
#include "VLModeArguments.h"
#include "VLMprDrawing.h"
#include "VLOffscreenTarget.h"
#include "VLPlanePlacement.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLSourceArguments.h"
#include "VLViewportSnapshot.h"
#include "VLVolumeSource.h"

#include <QImage>
#include <QPainter>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <type_traits>

namespace {

int fail(int status, const std::string &message)
{
    return VLCommandVolume::fail(status, message);
}

// The whole text as one number. from_chars reads "nan" and "inf" as floats;
// no option means anything by them (a NaN zoom or angle poisons every matrix
// of the frame), so they are refused like any other bad value.
template <typename Number>
bool parseNumber(const std::string &text, Number &value)
{
    const char *end = text.data() + text.size();
    // from_chars stops at the first character that does not fit, so "12px" gives 12 with rest at
    // "p" and is refused by the comparison with end. It skips no blanks and takes no plus sign: "
    // 5" and "+5" fail too. The value may already be written when the answer is false.
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end)
        return false;
    if constexpr (std::is_floating_point_v<Number>)
        return std::isfinite(value);
    return true;
}

// Takes exactly N numbers. For N = 3, "1,2" fails because no second comma is found, and "1,2,3,4"
// fails because the last part runs to the end of the text and "3,4" is no single number. The
// numbers before a bad one are already stored, so values is usable only after true.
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

// Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" leaves "600x2", which is
// no number. The test for npos has to come first, since npos + 1 wraps to 0 and would read the
// whole text as the height. Each side must lie in 1 to 16384.
bool parseSize(const std::string &text, int &width, int &height)
{
    const size_t x = text.find('x');
    return x != std::string::npos && parseNumber(text.substr(0, x), width) &&
           parseNumber(text.substr(x + 1), height) && width > 0 && height > 0 && width <= 16384 && height <= 16384;
}

bool parsePlane(const std::string &text, std::optional<VLPlane> &plane)
{
    static const std::pair<const char *, VLPlane> names[] = {
        {"axial", VLPlane::axial}, {"coronal", VLPlane::coronal}, {"sagittal", VLPlane::sagittal}};
    plane.reset(); // a repeated option is judged on its own value
    for (const auto &[name, value] : names)
        if (text == name)
            plane = value;
    return plane.has_value();
}

// MODE:MM, the mode max, min or mean and a thickness of 0 or more millimetres.
bool parseSlab(const std::string &text, std::optional<VLSlab> &slab)
{
    static const std::pair<const char *, VLSlabMode> modes[] = {
        {"max", VLSlabMode::maximum}, {"min", VLSlabMode::minimum}, {"mean", VLSlabMode::mean}};
    slab.reset();
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    VLSlab parsed;
    if (!parseNumber(text.substr(colon + 1), parsed.millimetres) || parsed.millimetres < 0.0)
        return false;
    // The whole text before the colon must equal a name: "max:10" compares three characters and
    // matches, "maximum:10" compares seven and does not, and ":10" matches nothing. slab is filled
    // only here, so an unknown mode leaves it reset.
    for (const auto &[name, mode] : modes)
        if (text.compare(0, colon, name) == 0) {
            parsed.mode = mode;
            slab = parsed;
        }
    return slab.has_value();
}


// The multi-planar options among themselves; false with error set when they
// contradict each other.
bool consistent(const VLSnapshotCommand::Options &options, std::string &error)
{
    // The chain reports the first contradiction it meets. An index is tied to a single plane, so
    // --index with --layout mpr is refused, whereas --slab and --crosshair go with either. Fewer
    // --viewport options than the layout has viewports pass; only more are an error.
    if (options.plane && options.mprLayout)
        error = "--plane draws a single view; it does not go with --layout mpr";
    else if (options.index && !options.plane)
        error = "--index needs --plane";
    else if ((options.slab || options.crosshair) && !options.plane && !options.mprLayout)
        error = std::string(options.slab ? "--slab" : "--crosshair") + " needs --plane or --layout mpr";
    else if (options.slice && (options.plane || options.mprLayout))
        error = "--slice is for the 2D view; use --index with --plane";
    else if (!options.viewports.empty() && !options.viewportLayout)
        error = "--viewport needs --layout 1x1, 1x2, 2x1, 2x2, 1x3 or 3x1";
    else if (options.link && !options.viewportLayout)
        error = "--link needs --layout 1x1, 1x2, 2x1, 2x2, 1x3 or 3x1";
    else if (!options.overlays.stray().empty())
        error = options.overlays.stray() + " needs --fuse";
    else if (options.viewportLayout && options.viewports.size() > options.viewportLayout->count())
        error = std::to_string(options.viewports.size()) + " --viewport options for the " +
                std::to_string(options.viewportLayout->count()) + " viewports of --layout " +
                options.viewportLayout->text();
    // The verdict is read from error itself, so the caller must hand it in empty.
    return error.empty();
}

// What a viewport layout draws with; every other option belongs to the
// single, multi-planar or 3D views and is refused rather than ignored.
bool viewportOption(const std::string &name)
{
    // --layout has to be in this list, because takeViewportOperands checks every option given,
    // including the one that chose the viewports.
    for (const char *taken : {"--size", "--slice", "--wl", "--ww", "--layout", "--viewport", "--link"})
        if (name == taken)
            return true;
    return false;
}

using Options = VLSnapshotCommand::Options;

// The member's type sets the range: --slice is an int32_t, so 3000000000 is refused as out of
// range, while --wl as an int64_t takes it. emplace fills the optional before the text is read, so
// a refused value leaves it engaged and the Options must then be dropped.
template <auto member>
bool number(const std::string &value, Options &options)
{
    return parseNumber(value, (options.*member).emplace());
}

template <auto member>
bool numberList(const std::string &value, Options &options)
{
    return parseList(value, (options.*member).emplace());
}

template <auto member>
bool text(const std::string &value, Options &options)
{
    options.*member = value;
    return true;
}

// A parser that sets the member itself (and resets it when it refuses).
template <auto member, auto parser>
bool parsed(const std::string &value, Options &options)
{
    return parser(value, options.*member);
}

bool readSize(const std::string &value, Options &options)
{
    return parseSize(value, options.width, options.height);
}

bool readClut(const std::string &value, Options &options)
{
    return parseNumber(value, options.clut.emplace()) && (*options.clut == 0 || *options.clut == 1);
}

// single and mpr as before; rows × columns for side-by-side viewports.
bool readLayout(const std::string &value, Options &options)
{
    // Both members are assigned each time, so a later --layout replaces an earlier one completely:
    // mpr followed by 1x2 leaves mprLayout false.
    options.mprLayout = value == "mpr";
    options.viewportLayout = VLViewportLayout::parse(value);
    return options.mprLayout || value == "single" || options.viewportLayout;
}

bool readViewport(const std::string &value, Options &options)
{
    // The text itself is kept, in command line order, which is the order the viewports are filled
    // in; parsing here only checks its form.
    options.viewports.push_back(value);
    return VLSeriesChoice::parse(value).has_value();
}

bool readIndex(const std::string &value, Options &options)
{
    // A negative index is refused while parsing, which lets prepareMpr cast it to unsigned. The
    // upper bound depends on the volume and is checked there after loading.
    return parseNumber(value, options.index.emplace()) && *options.index >= 0;
}

bool readSeries(const std::string &value, Options &options)
{
    options.series = value;
    return VLSeriesChoice::parse(value).has_value();
}

bool readVolume(const std::string &value, Options &options)
{
    return VLSourceArguments::parseVolume(value, options.volume);
}

bool readPreset(const std::string &value, Options &options)
{
    // Only the name is stored. draw3D looks the preset up later, and this check ensures that it
    // asks for one that exists.
    options.preset = value;
    return VLRenderer3D::hasPreset(QString::fromStdString(value));
}

bool readBlend(const std::string &value, Options &options)
{
    options.blend = VLTransferFunction::blendNamed(value);
    return options.blend.has_value();
}

bool readShade(const std::string &value, Options &options)
{
    options.shade = value == "1";
    return value == "0" || value == "1";
}

bool readFuse(const std::string &value, Options &options)
{
    options.overlays.fuse = value;
    return VLSeriesChoice::parse(value).has_value();
}

bool readFuseLut(const std::string &value, Options &options)
{
    options.overlays.lut = VLFusionColours::named(value);
    return options.overlays.lut.has_value();
}

bool readFuseOpacity(const std::string &value, Options &options)
{
    return VLSnapshotOverlays::parseOpacity(value, options.overlays.opacity.emplace());
}

bool readFuseWindow(const std::string &value, Options &options)
{
    return VLSnapshotOverlays::parseWindow(value, options.overlays.window.emplace());
}

bool readOverlay(const std::string &value, Options &options)
{
    options.overlays.overlays.push_back(value);
    return !value.empty();
}

// Every option that takes a value, and how it reads it; false when the value is wrong.
using Reader = bool (*)(const std::string &value, Options &options);
// Being in this table is what makes an option take a value, so flags such as --crosshair and
// --link must stay out of it: they would swallow the next argument. An option that viewport
// layouts may use also needs its name in viewportOption, or takeViewportOperands refuses it.
const std::pair<const char *, Reader> readers[] = {
    {"--snapshot-3d", text<&Options::out3D>},
    {"--size", readSize},
    {"--slice", number<&Options::slice>},
    {"--wl", number<&Options::wl>},
    {"--ww", number<&Options::ww>},
    {"--rot", numberList<&Options::rot>},
    {"--zoom", number<&Options::zoom>},
    {"--cut", numberList<&Options::cut>},
    {"--clut", readClut},
    {"--data", text<&Options::data>},
    {"--series", readSeries},
    {"--volume", readVolume},
    {"--layout", readLayout},
    {"--viewport", readViewport},
    {"--plane", parsed<&Options::plane, parsePlane>},
    {"--index", readIndex},
    {"--slab", parsed<&Options::slab, parseSlab>},
    {"--preset", readPreset},
    {"--blend", readBlend},
    {"--shade", readShade},
    {"--fuse", readFuse},
    {"--fuse-lut", readFuseLut},
    {"--fuse-opacity", readFuseOpacity},
    {"--fuse-window", readFuseWindow},
    {"--overlay", readOverlay},
};

// A null result is an answer too: parse and takeViewportOperands read it as "this argument takes
// no value".
Reader readerFor(const std::string &name)
{
    for (const auto &[option, reader] : readers)
        if (name == option)
            return reader;
    return nullptr;
}

int saveImage(const QImage &image, const std::string &file, const char *view, int64_t wl, int64_t ww)
{
    // The JSON line follows only a successful save, so a line on stdout means that its file was
    // written.
    if (!image.save(QString::fromStdString(file), "PNG"))
        return fail(1, "cannot write " + file);
    VLJsonLine line;
    line.add("file", file)
        .add("view", view)
        .add("width", image.width())
        .add("height", image.height())
        .add("wl", wl)
        .add("ww", ww);
    std::printf("%s\n", line.text().c_str());
    return 0;
}

// Serves the 2D and 3D pictures, which go to the file as rendered. drawMpr makes the same two
// target calls itself, because it paints on the image before saving.
int save(VLOffscreenTarget &target, const std::string &file, const char *view, int64_t wl, int64_t ww)
{
    target.finish();
    return saveImage(target.image(), file, view, wl, ww);
}

int draw2D(const VLSnapshotCommand::Options &options, VLOffscreenTarget &target, VLRenderer2D &renderer)
{
    if (options.slice) {
        const uint64_t depth = renderer.state().depth;
        // The sign is tested before the cast, since -1 as a uint64_t would be a huge number. With
        // a depth of 40, slices 0 to 39 pass and 40 ends with status 2. The message avoids depth -
        // 1 for an empty volume, where it would wrap around.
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
    // Asked after drawFrame, so that a problem met while drawing the overlays is seen; the picture
    // is then not written.
    if (!renderer.overlayProblem().empty())
        return fail(1, renderer.overlayProblem());
    // The window is read back from the renderer, so the JSON line shows the one in use even when
    // --wl and --ww were not given.
    return save(target, options.out, "2D", renderer.wl(), renderer.ww());
}

int draw3D(const VLSnapshotCommand::Options &options, VLOffscreenTarget &target, VLRenderer3D &renderer)
{
    // The table, then the preset (which replaces the table's): the preset
    // brings its own window, which --wl and --ww then override.
    if (options.clut)
        renderer.setClutmode(*options.clut);
    if (options.preset)
        renderer.setPreset(VLRenderer3D::builtInPreset(QString::fromStdString(*options.preset)));
    if (options.blend)
        renderer.setBlend(*options.blend);
    if (options.shade)
        renderer.setShading(*options.shade);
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
    // The option lists lower before upper for each axis, and the Btm setters take the lower one:
    // in "0.2,0.8,0,1,0,1" setXceptBtm gets 0.2 and setXcept gets 0.8.
    if (options.cut) {
        const std::array<float, 6> &cut = *options.cut;
        renderer.setXceptBtm(cut[0]);
        renderer.setXcept(cut[1]);
        renderer.setYceptBtm(cut[2]);
        renderer.setYcept(cut[3]);
        renderer.setZceptBtm(cut[4]);
        renderer.setZcept(cut[5]);
    }
    renderer.drawableSizeWillChange(nullptr, QSizeF(target.size()));
    target.bind();
    renderer.drawFrame({});
    // out3D is dereferenced unchecked, so this function may be called only when --snapshot-3d was
    // given, as draw ensures.
    return save(target, *options.out3D, "3D", renderer.wl(), renderer.ww());
}

// What --plane, --index and --slab ask of the state; exit status 2 for an
// index outside the volume, 1 for a plane the volume does not have.
int prepareMpr(const VLSnapshotCommand::Options &options, VLMprState &state)
{
    if (options.plane && !state.paneEnabled(*options.plane))
        return fail(1, state.paneNote(*options.plane));
    // The range is checked before place moves the plane: with 40 planes, index 39 is the last one
    // accepted. Without --index the state keeps the plane it already has.
    if (options.plane && options.index) {
        const uint64_t count = VLPlanePlacement::planeCount(state, *options.plane);
        if (uint64_t(*options.index) >= count)
            return fail(2, "--index " + std::to_string(*options.index) + " is outside the volume's " +
                               std::to_string(count) + " " + VLPlanePlacement::planeName(*options.plane) + " planes");
        VLPlanePlacement::place(state, *options.plane, *options.index);
    }
    // With --plane the slab goes to that plane alone; otherwise all the panes of the layout get
    // it.
    if (options.slab && options.plane)
        state.setSlab(*options.plane, *options.slab);
    else if (options.slab)
        state.setSlabAll(*options.slab);
    return 0;
}

// The multi-planar layout or one of its panes, drawn as the view draws them.
// The panes cut the regular grid of a tilted or unevenly spaced stack, as the
// viewer's panes do.
int drawMpr(const VLSnapshotCommand::Options &options, VLOffscreenTarget &target, const VLRenderer2D &renderer2D,
            const std::shared_ptr<const VLData> &volume, const VLViewOverlays &overlays)
{
    // The 2D renderer draws nothing for this picture, but its state says whether the volume is
    // colour and supplies the photometric interpretation and the loaded window.
    const VLFrameState2D loaded = renderer2D.state();
    if (loaded.colourSamples || loaded.photointerpret == VLFrameState2D::photometricRGB)
        return fail(1, "MPR is not available for colour (RGB) volumes");
    VLMprState state;
    state.setVolume(volume);
    const QSize size = target.size();
    const VLMprDrawing::Layout layout =
        options.plane ? VLMprDrawing::single(size, *options.plane) : VLMprDrawing::layout(size, false);
    // The layout is applied to the state before planes and slabs are set, and the same pair then
    // goes to drawPanes and paintOverlays, so that the painted lines fit the panes drawn.
    VLMprDrawing::applyLayout(state, layout);
    if (const int status = prepareMpr(options, state))
        return status;
    // draw2D does not run on this path, so --wl and --ww have not reached the renderer and must be
    // taken from the options first.
    const int64_t wl = options.wl.value_or(renderer2D.wl());
    const int64_t ww = options.ww.value_or(renderer2D.ww());
    VLRendererMPR renderer;
    renderer.setVolume(volume);
    renderer.setOverlays(overlays);
    target.bind();
    const VLRendererMPR::Window window{VLFrameState2D::low32(wl), VLFrameState2D::low32(ww), loaded.photointerpret};
    const bool drawn = VLMprDrawing::drawPanes(renderer, state, layout, window, size.height(), 1.0);
    target.finish();
    QImage image = target.image();
    const std::string overlayProblem = renderer.overlayProblem();
    // Released ahead of both failure returns, so neither needs a cleanup of its own. The overlay
    // problem was copied before this.
    renderer.releaseGL();
    if (!drawn)
        return fail(1, renderer.problem());
    if (!overlayProblem.empty())
        return fail(1, overlayProblem);
    // Switching the other three off leaves the crosshair as the only thing that can be painted,
    // and that only with --crosshair.
    VLMprDrawing::Overlay overlay;
    overlay.crosshair = options.crosshair;
    overlay.scaleBar = overlay.orientation = overlay.separators = false;
    QPainter painter(&image);
    VLMprDrawing::paintOverlays(painter, state, layout, overlay);
    // The painter has to finish with the image before it is saved; it would otherwise stay active
    // until the function returns.
    painter.end();
    return saveImage(image, options.out, options.plane ? VLPlanePlacement::planeName(*options.plane) : "MPR", wl, ww);
}

// OUT.png and any number of PATHs (studies to find the viewports' stacks
// in); false, with error set, for an option a viewport layout does not draw.
bool takeViewportOperands(const std::vector<std::string> &args, const std::vector<std::string> &operands,
                          Options &options, std::string &error)
{
    // Walks the raw arguments because Options cannot tell a default from a given value: "--volume
    // 0" leaves it unchanged, yet must be refused here. The step over each option's value keeps a
    // value that looks like an option from being judged as one.
    for (size_t i = 0; i < args.size(); ++i) {
        const bool takesValue = readerFor(args[i]) != nullptr;
        if ((takesValue || args[i] == "--crosshair") && !viewportOption(args[i])) {
            error = args[i] + " does not go with --layout " + options.viewportLayout->text();
            return false;
        }
        i += takesValue ? 1 : 0;
    }
    if (operands.empty()) {
        error = "--snapshot needs OUT.png";
        return false;
    }
    // The first operand is the output file and the rest are studies; with one operand alone, paths
    // ends up empty.
    options.out = operands.front();
    options.paths.assign(operands.begin() + 1, operands.end());
    return true;
}

} // namespace

int VLSnapshotCommand::draw(const Options &options)
{
    // Leaves before a target is made or a document loaded, so nothing below runs for side-by-side
    // viewports.
    if (options.viewportLayout)
        return VLViewportSnapshot::draw(options);
    // Declared ahead of the renderers so that it is destroyed after them, and created before them
    // because their GL work needs its context.
    VLOffscreenTarget target;
    QString error;
    if (!target.create(QSize(options.width, options.height), &error))
        return fail(1, error.toStdString());

    // The sample is read only when no PATH is given.
    VLReadingDocument document;
    VLCommandVolume::Source source{options.path, options.data, options.series, options.volume, "--snapshot"};
    // A picture of the 2D view alone needs the slice it draws and no other:
    // a compressed series is not decoded whole for it.
    const bool oneSlice = !options.plane && !options.mprLayout && !options.out3D && !options.overlays.any();
    // Without --slice this names slice 0. A negative slice must not be cast to size_t, so
    // onlySlice stays unset and draw2D refuses the number with its range message after loading.
    if (oneSlice && options.slice.value_or(0) >= 0)
        source.onlySlice = size_t(options.slice.value_or(0));
    int status = VLCommandVolume::load(source, document);
    // After a failed load there may be no volume; an empty one still lets the renderer be built,
    // so that the release at the end serves success and failure alike.
    VLRenderer2D renderer2D(nullptr, document.volume() ? document.volume() : std::make_shared<VLData>());
    if (status == 0)
        renderer2D.show(document.volume(), document.window());
    VLViewOverlays overlays;
    if (status == 0 && options.overlays.any())
        status = VLSnapshotOverlays::build(options.overlays, options.paths, document.opened(), overlays);
    if (status == 0)
        renderer2D.setOverlays(overlays);
    // The multi-planar panes get the grid volume, while draw2D uses the acquired slices that the
    // renderer was shown above.
    if (status == 0 && (options.plane || options.mprLayout))
        status = drawMpr(options, target, renderer2D, document.opened().gridVolume(), overlays);
    else if (status == 0)
        status = draw2D(options, target, renderer2D);
    // Asked only after the first picture is saved: for a volume without a 3D view, OUT.png and its
    // JSON line exist although the exit status reports a failure.
    if (status == 0 && options.out3D)
        status = VLCommandVolume::refuse3D(renderer2D.state());
    if (status == 0 && options.out3D) {
        const std::shared_ptr<const VLData> &volume = document.opened().gridVolume();
        VLRenderer3D renderer3D(nullptr, volume);
        renderer3D.updateVolumeDataWithVLData(*volume);
        status = draw3D(options, target, renderer3D);
        // The target is bound again so that its context is current for the release, which must
        // happen before renderer3D leaves this scope, whether or not draw3D succeeded.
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
    // The first callback tells read which names take a value; the second calls the reader without
    // a null check, so it must be given only names that the first one accepted.
    const std::optional<VLModeArguments> read = VLModeArguments::read(
        args, [](const std::string &name) { return readerFor(name) != nullptr; },
        [&](const std::string &name, const std::string &value) { return readerFor(name)(value, options); },
        {"--crosshair", "--link"}, error);
    if (!read)
        return std::nullopt;
    options.crosshair = read->has("--crosshair");
    options.link = read->has("--link");
    // Operands are sorted out after all options are read, because the layout decides their
    // meaning: with viewports everything after OUT.png is a path. The position of --layout among
    // the arguments therefore does not matter.
    if (options.viewportLayout ? !takeViewportOperands(args, read->operands, options, error)
                               : !VLSourceArguments::takeInto(options, read->operands, options.data, "--snapshot",
                                                              "OUT.png", error))
        return std::nullopt;
    // Copies the single path into the list that the overlay building searches. With a viewport
    // layout path is unset, and the list filled by takeViewportOperands stays as it is.
    if (options.path)
        options.paths = {*options.path};
    if (!consistent(options, error))
        return std::nullopt;
    return options;
}
