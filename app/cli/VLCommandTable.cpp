/*
 * Turns a vlview command line into a running mode and its exit status, driven by one static table
 * of rows. run() takes out the global options, swaps a NODE for a folder, lets choose() pick a row
 * and check its options, has the row's parse function make the work, and runs that work inside the
 * Qt application the row names. Parsing comes before that application, so misused arguments are
 * reported without starting it. choose() and helpText() read the same rows, and a VLCommandChoice
 * points into them. Statuses set on the way are 1 for failure and 2 for misuse; otherwise the
 * work's own status is returned.
 */
#include "VLCommandTable.h"

#include "VLCommandUsage.h"
#include "VLDcmtkSettings.h"
#include "VLDeidentifyCommand.h"
#include "VLDumpCommand.h"
#include "VLExportNiftiCommand.h"
#include "VLExportPlaneCommand.h"
#include "VLExportRawCommand.h"
#include "VLHeadlessPlatform.h"
#include "VLInfoCommand.h"
#include "VLLog.h"
#include "VLMovieCommand.h"
#include "VLNodeArguments.h"
#include "VLPacsCommand.h"
#include "VLProbeCommand.h"
#include "VLRenderBenchCommand.h"
#include "VLSeriesCommand.h"
#include "VLSnapshotCommand.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <openjpeg.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <new>

#ifndef VLVIEW_VERSION
// Must be a string literal, because versionText() joins it to its neighbours by literal
// concatenation; this value stands when the build defines none.
#define VLVIEW_VERSION "unknown"
#endif

namespace {

// A mode's typed pair, parse (arguments to its options) and run (options to
// the exit status), as the one kind of parse function the table holds.
template <auto parse, auto run>
VLCommandWork bind(const std::vector<std::string> &args, std::string &error)
{
    // parse returns an optional. One without a value becomes an empty std::function, which is what
    // runMode() tests to tell misuse from work.
    auto parsed = parse(args, error);
    if (!parsed)
        return {};
    // The options move into the closure because run is called later, once the application exists.
    // std::function needs a copyable callable, so the options type of every mode bound here must
    // be copyable.
    return [options = std::move(*parsed)] { return run(options); };
}

// bind needs a parse that returns an optional of something, so a mode without options still has a
// type to carry.
struct NoOptions {};

// --help and --version read nothing after the mode word.
std::optional<NoOptions> nothing(const std::vector<std::string> &, std::string &)
{
    // An engaged optional, though it carries nothing: std::nullopt here would make --help and
    // --version count as misuse.
    return NoOptions{};
}

// Ignores its options and exists to fit the run half of bind; a mode whose work is this simple
// needs no class of its own.
int printHelp(const NoOptions &)
{
    // fputs and not a printf format, since the help text holds percent signs, as in "0% to 100%".
    std::fputs(VLCommandTable::helpText().c_str(), stdout);
    return 0;
}

int printVersion(const NoOptions &)
{
    std::fputs(VLCommandTable::versionText().c_str(), stdout);
    return 0;
}

// The operands of --info and --dump: one file or more; a missing one is said
// by the usage alone.
std::optional<std::vector<std::string>> files(const std::vector<std::string> &args, std::string &)
{
    // error stays untouched, so misuse() prints the usage without a reason line above it.
    if (args.empty())
        return std::nullopt;
    return args;
}

// Exactly one operand: none and two are both misuse, again with error left empty so that the usage
// alone is printed.
std::optional<std::string> onePath(const std::vector<std::string> &args, std::string &)
{
    if (args.size() != 1)
        return std::nullopt;
    return args[0];
}

// The archive modes share one parser, which is told its mode word.
constexpr char pacsEcho[] = "--pacs-echo";
// These words are named arrays because a string literal cannot be a template argument. Each array
// is both the row's name and the argument of parsePacs, so the word that is matched and the word
// the parser is told cannot drift apart.
constexpr char pacsFind[] = "--pacs-find";
constexpr char pacsGet[] = "--pacs-get";
constexpr char pacsClearCache[] = "--pacs-clear-cache";

// Fixes the mode word at compile time, which leaves a function with the two parameters that bind
// calls. A plain function pointer in the table could not carry the word as run-time state.
template <const char *mode>
std::optional<VLPacsCommand::Options> parsePacs(const std::vector<std::string> &args, std::string &error)
{
    return VLPacsCommand::parse(mode, args, error);
}

// Options shared by several rows are written once here; a row that needs other wording lists its
// own entry, as --export-nifti does for --volume. These are namespace-scope objects copied into
// the table when modes() first runs, so modes() must not be called from another file's static
// initialisers, which could run before these are constructed.
const VLCommandOption aetOption{"--aet", "AET", "our calling AE title at a DICOM node (VLVIEW unless said)"};
const VLCommandOption studyOption{"--study", "UID", "the study at the archive"};
const VLCommandOption seriesOption{"--series", "UID[:STACK]",
                                   "the series (and stack) of a folder to load; its preferred stack unless said"};
const VLCommandOption dataOption{"--data", "RAW", "the data file of a NRRD header, or the raw sample volume"};
const VLCommandOption volumeOption{"--volume", "N",
                                   "the volume of a stack of several (phases, echoes, time points), from 0; 0 unless said"};
const VLCommandOption sizeOption{"--size", "WxH", "the picture size in pixels"};
const VLCommandOption presetOption{"--preset", "NAME", "the volume-rendering preset of the 3D view"};
const VLCommandOption blendOption{"--blend", "composite|max|min|mean", "how the 3D view blends along a ray"};
const VLCommandOption planeOption{"--plane", "axial|coronal|sagittal", "the orientation of the plane"};

// Rows are printed by --help in this order. An option's argument text steers checking as well as
// help: when it is not empty, the word after the option is skipped as its value. So a flag such as
// --crosshair must keep it empty, and an option such as --wl must fill it, or "--wl --odd" would
// be refused for its second word.
std::vector<VLCommandMode> makeModes()
{
    return {
        {"", "[PATH...]",
         "Starts the viewer on the sample volume, or opens the DICOM files, folder, DICOMDIR, NRRD header or "
         "NIfTI file given (several files or folders open as one study).",
         {{"--overlay", "FILE",
           "also open a label map (integer NIfTI or NRRD), DICOM segmentation or RT structure set over the stack "
           "(repeatable)"}},
         VLCommandApplication::widgets, nullptr},
        {"--help", "", "Prints this help.", {}, VLCommandApplication::none, bind<nothing, printHelp>},
        {"--version",
         "",
         "Prints the version of vlview and of DCMTK, OpenJPEG and Qt.",
         {},
         VLCommandApplication::none, bind<nothing, printVersion>},
        {"--info",
         "FILE...",
         "One JSON line per file: its slice record and a SHA-256 of its pixels.",
         {},
         VLCommandApplication::none, bind<files, VLInfoCommand::run>},
        {"--dump",
         "FILE...",
         "Each file's data set in the DICOM JSON model, one object per line.",
         {},
         VLCommandApplication::none, bind<files, VLDumpCommand::run>},
        {"--series",
         "PATH",
         "Scans a file, folder or DICOMDIR: one JSON line per stack, no pixels read.",
         {},
         VLCommandApplication::none, bind<onePath, VLSeriesCommand::run>},
        {"--export-raw",
         "OUT [PATH]",
         "Loads PATH as the viewer does and writes the volume's samples to OUT; one JSON line describes it.",
         {dataOption, seriesOption, volumeOption},
         VLCommandApplication::core, bind<VLExportRawCommand::parse, VLExportRawCommand::run>},
        {"--export-nifti",
         "OUT.nii[.gz] [PATH]",
         "Writes the volume as NIfTI-1 with a JSON sidecar beside it; every volume of a stack of several as one 4D "
         "file, with OUT.bval and OUT.bvec for diffusion.",
         {seriesOption, {"--volume", "N", "only this volume of a stack of several, from 0, as a 3D file"}},
         VLCommandApplication::core, bind<VLExportNiftiCommand::parse, VLExportNiftiCommand::run>},
        {"--export-plane",
         "OUT [PATH]",
         "Writes one plane (or slab) of the volume as little-endian signed 16-bit samples.",
         {planeOption, {"--index", "N", "the plane's index along its normal"},
          {"--slab", "max|min|mean:COUNT", "the maximum, minimum or mean of COUNT planes centred on N"}, seriesOption,
          volumeOption},
         VLCommandApplication::core, bind<VLExportPlaneCommand::parse, VLExportPlaneCommand::run>},
        {"--snapshot",
         "OUT.png [PATH...]",
         "Draws the 2D view (and the 3D view) offscreen to PNG; needs OpenGL 3.3.",
         {{"--snapshot-3d", "OUT3D.png", "also draw the 3D view to this file"}, sizeOption,
          {"--slice", "Z", "the slice of the 2D view"}, {"--wl", "L", "window level"}, {"--ww", "W", "window width"},
          {"--rot", "X,Y,Z", "rotation of the 3D view in degrees"}, {"--zoom", "F", "zoom of the 3D view"},
          {"--cut", "XLO,XHI,YLO,YHI,ZLO,ZHI", "clipping of the 3D view"},
          {"--clut", "0|1", "the colour table of the 3D view"},
          {"--layout", "single|mpr|ROWSxCOLS",
           "one slice, the three planes side by side, or viewports: 1x1, 1x2, 2x1, 2x2, 1x3 or 3x1"},
          {"--viewport", "UID[:STACK]", "the stack of the next viewport in reading order (repeatable)"},
          {"--link", "", "the viewports show the slices nearest the first one's plane"}, planeOption,
          {"--index", "N", "the stored index of the plane"}, {"--slab", "max|min|mean:MM", "a slab of MM millimetres"},
          {"--crosshair", "", "draw the crosshair"}, presetOption, blendOption,
          {"--shade", "0|1", "lighting in the 3D view"}, dataOption, seriesOption, volumeOption,
          {"--fuse", "UID[:STACK]", "another stack of PATH drawn over the view, placed by patient coordinates"},
          {"--fuse-lut", "hot|rainbow|grey|labels", "the fused stack's colour table (hot unless said)"},
          {"--fuse-opacity", "A", "the fused stack's opacity: 0 to 1, or 0% to 100% (50% unless said)"},
          {"--fuse-window", "L,W", "the fused stack's window level and width, in its own units"},
          {"--overlay", "FILE", "a label map, DICOM SEG or RT structure set drawn over the view (repeatable)"}},
         VLCommandApplication::drawing, bind<VLSnapshotCommand::parse, VLSnapshotCommand::draw>},
        {"--movie",
         "OUT.mp4 [PATH]",
         "Writes an H.264 MP4 drawn offscreen: cine through the slices, or the 3D view turning.",
         {{"--cine", "", "one frame per slice (or per plane with --plane); for a stack of several volumes, one frame "
                         "per volume at the middle slice"},
          {"--rotate-3d", "", "the 3D view turning 360 degrees about the vertical axis"}, planeOption, presetOption,
          {"--frames", "N", "frames of the turn (180 unless said)"},
          {"--fps", "N", "frames per second, 1 to 120 (25 unless said)"}, sizeOption, seriesOption, dataOption},
         VLCommandApplication::drawing, bind<VLMovieCommand::parse, VLMovieCommand::make>},
        {"--render-bench",
         "[PATH]",
         "Renders frames of the 3D view offscreen and prints their times as one JSON line.",
         {sizeOption, {"--frames", "N", "frames to render (30 unless said)"}, presetOption, blendOption,
          {"--interactive", "", "render at the reduced resolution used while dragging"}, seriesOption,
          volumeOption},
         VLCommandApplication::drawing, bind<VLRenderBenchCommand::parse, VLRenderBenchCommand::measure>},
        {"--probe",
         "X,Y,Z [PATH...]",
         "One JSON line for the voxel nearest the LPS point (mm): its index, position, value, units, SUV for PET, "
         "and the segments of the overlays given there.",
         {seriesOption, volumeOption,
          {"--overlay", "FILE", "a label map, DICOM SEG or RT structure set whose segments are named (repeatable)"}},
         VLCommandApplication::core, bind<VLProbeCommand::parse, VLProbeCommand::run>},
        {"--deidentify",
         "OUTDIR PATH",
         "Writes de-identified copies of the DICOM file or folder PATH into OUTDIR.",
         {{"--allow-burned-in", "", "copy files marked as having text burned into their pixels too"}},
         VLCommandApplication::none, bind<VLDeidentifyCommand::parse, VLDeidentifyCommand::run>},
        {pacsEcho,
         "NODE",
         "Checks an archive (C-ECHO, or a QIDO-RS request): one JSON line with ok, ms and the error if any.",
         {aetOption},
         VLCommandApplication::core, bind<parsePacs<pacsEcho>, VLPacsCommand::run>},
        {pacsFind,
         "NODE",
         "Searches an archive: one JSON line per study or series it matches.",
         {{"--level", "study|series", "what to search for (study unless said)"},
          studyOption,
          {"-k", "KEYWORD=VALUE", "a matching key by DICOM keyword (wildcards and date ranges as the archive takes "
                                  "them); an empty value asks for the field"},
          aetOption},
         VLCommandApplication::core, bind<parsePacs<pacsFind>, VLPacsCommand::run>},
        {pacsGet,
         "NODE",
         "Retrieves a study or series (C-GET, C-MOVE or WADO-RS) into the cache or DIR: one JSON line; exit 0 "
         "only when every expected instance arrived.",
         {studyOption, {"--series", "UID", "only this series of the study"},
          {"--move-to", "AET:PORT", "C-MOVE to our own storage service with this AE title and port"},
          {"--to", "DIR", "the folder to retrieve into (the cache unless said)"}, aetOption},
         VLCommandApplication::core, bind<parsePacs<pacsGet>, VLPacsCommand::run>},
        {pacsClearCache,
         "",
         "Removes every study retrieved into the cache: one JSON line with bytes and dir.",
         {},
         VLCommandApplication::core, bind<parsePacs<pacsClearCache>, VLPacsCommand::run>},
    };
}

// The left column of an option's help line: "--size WxH" for an option with a value, "--crosshair"
// alone for a flag.
std::string optionText(const VLCommandOption &option)
{
    return option.argument.empty() ? option.name : option.name + " " + option.argument;
}

void appendOptions(std::string &text, const std::vector<VLCommandOption> &options)
{
    // A first pass finds the widest left column of this list alone, so each mode's help is aligned
    // by itself. An empty list adds nothing to the text.
    size_t column = 0;
    for (const VLCommandOption &option : options)
        column = std::max(column, optionText(option).size());
    for (const VLCommandOption &option : options) {
        const std::string left = optionText(option);
        // column is at least left.size(), so the unsigned subtraction cannot wrap. For the global
        // options column is 9, from "--verbose"; "--trace" has 7 characters and gets 9 - 7 + 2 = 4
        // spaces, "--verbose" gets 2, and both help texts start after 17 characters.
        text += "      " + left + std::string(column - left.size() + 2, ' ') + option.help + "\n";
    }
}

// Holds the application on the stack for exactly as long as the work runs; it is destroyed after
// the status is known.
template <typename Application>
int inside(int &argc, char **argv, const VLCommandWork &work)
{
    // Qt keeps the reference to argc and uses argv for the application's whole life, which is why
    // argc travels by reference from run() down to here.
    Application application(argc, argv);
    return work();
}

// The drawing modes choose their platform before Qt starts one.
int runIn(VLCommandApplication kind, int &argc, char **argv, const VLCommandWork &work)
{
    switch (kind) {
    case VLCommandApplication::none:
        // Leaves the switch for the plain call at the end, which runs the work with no application
        // object at all.
        break;
    case VLCommandApplication::core:
        return inside<QCoreApplication>(argc, argv, work);
    case VLCommandApplication::drawing:
        vlChooseDrawingPlatform();
        return inside<QGuiApplication>(argc, argv, work);
    case VLCommandApplication::widgets:
        return inside<QApplication>(argc, argv, work);
    }
    return work();
}

// Qt's own notes (a runtime folder it had to choose, a font it lacks) are
// diagnostics to a mode's user, in the text Qt would have written; only its
// critical and fatal messages are warnings.
void qtMessageToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The QByteArray is kept in a variable because constData() points into it and must stay valid
    // through the log call.
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    // Passed as an argument to "%s" in both branches, so a percent sign inside Qt's message is not
    // taken as a format.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        vlWarn("%s", text.constData());
    else
        vlLog("%s", text.constData());
}

// The modes catch running out of memory where they load; this is the last
// word for the rest of their work (hashing, writing).
int runMode(const VLCommandMode &mode, const std::vector<std::string> &args, int &argc, char **argv)
{
    // Covers parsing as well as the work. By the time the handler runs, the application made in
    // inside() has been unwound and destroyed.
    try {
        std::string error;
        // Only the arguments are read here. The files are left to the returned work, and nothing
        // of it has run when misuse is reported.
        const VLCommandWork work = mode.parse(args, error);
        if (!work)
            return VLCommandUsage::misuse(mode.name, error);
        // Installed before the application is made, so messages Qt writes while starting up are
        // routed too. The viewer does not pass through here and keeps Qt's own handler.
        qInstallMessageHandler(qtMessageToLog);
        return runIn(mode.application, argc, argv, work);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "vlview: not enough memory to finish %s\n", mode.name.c_str());
        return 1;
    }
}

// The global options, taken out of args; false, with the reason said, when
// one is misused. verboseOut tells whether diagnostics were asked for.
bool applyGlobalOptions(std::vector<std::string> &args, bool &verboseOut)
{
    std::vector<VLGlobalOption> globals;
    std::string error;
    // The error already begins with "vlview: ", as those of choose() do, so it is printed as it
    // stands. Errors from a mode's parse function must come without that prefix, because misuse()
    // adds it.
    if (!VLCommandTable::takeGlobalOptions(args, globals, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    bool verbose = false;
    for (const VLGlobalOption &global : globals) {
        // --trace turns on tracing at once and counts as --verbose too. Verbosity is only handed
        // back, since run() still has to weigh it against whether a mode was named.
        if (global.name == "--trace") {
            vlSetTraceEnabled(true);
            verbose = true;
        }
        if (global.name == "--verbose")
            verbose = true;
    }
    verboseOut = verbose;
    return true;
}

// A NODE with --study in place of PATH: the study is fetched into the cache
// (or found complete there) and the mode runs on its folder. False, with the
// reason said, when it cannot be.
bool resolveNode(int &argc, char **argv, std::vector<std::string> &args)
{
    // rfind with position 0 tests for a prefix. Left as they are: an empty command line, one that
    // starts with a path, and the --pacs- modes, which take the NODE themselves.
    if (args.empty() || args[0].rfind("--", 0) != 0 || args[0].rfind("--pacs-", 0) == 0 ||
        !VLNodeArguments::hasNode(args))
        return true;
    const VLResult<std::vector<std::string>> resolved = VLNodeArguments::resolve(argc, argv, args);
    if (!resolved.ok()) {
        std::fprintf(stderr, "vlview: %s\n", resolved.failure().reason.c_str());
        return false;
    }
    // From here on the mode sees the rewritten arguments; argc and argv keep the original ones for
    // Qt.
    args = resolved.value();
    return true;
}

} // namespace

int VLCommandTable::run(int &argc, char **argv, VLCommandViewer viewer)
{
    // A copy without the program name, so that options can be removed and a NODE replaced while
    // argv stays as Qt needs it.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Before any file is read, by whichever mode or window reads it first.
    VLDcmtkSettings::apply();
    bool verbose = false;
    if (!applyGlobalOptions(args, verbose))
        return 2;
    // A mode's standard error is for what its user must act on; the window
    // keeps writing its diagnostics as it always has.
    const bool mode = !args.empty() && looksLikeOption(args[0]) && !isViewerOption(args[0]);
    // On for the viewer in any case, and for a mode only with --verbose or --trace: "vlview scan"
    // logs diagnostics, "vlview --info a.dcm" does not.
    vlSetDiagnosticsEnabled(verbose || !mode);
    // The modes read the user's presets too, from the folder named after the
    // application, before any application object exists.
    QCoreApplication::setOrganizationName("vlview");
    // Both names must be set before anything looks up a settings folder, which the fetching and
    // the mode below may do.
    QCoreApplication::setApplicationName("vlview");
    if (!resolveNode(argc, argv, args))
        return 1;
    // Must come after resolveNode(): the modes that load a volume do not list --study or --aet in
    // their rows, so either word still present would be refused here as unknown.
    const VLCommandChoice choice = choose(args);
    if (!choice.mode) {
        std::fprintf(stderr, "%s\n", choice.error.c_str());
        return 2;
    }
    // A row without a parse function is the viewer's. The lambda may hold choice by reference
    // because runIn() returns before choice goes out of scope.
    if (!choice.mode->parse)
        return runIn(choice.mode->application, argc, argv, [&] { return viewer(choice.args); });
    return runMode(*choice.mode, choice.args, argc, argv);
}

const std::vector<VLCommandMode> &VLCommandTable::modes()
{
    // Built once, on first use, and never changed, so the pointers that find() and choose() give
    // out stay valid until the program's static objects are destroyed.
    static const std::vector<VLCommandMode> table = makeModes();
    return table;
}

const std::vector<VLCommandOption> &VLCommandTable::globalOptions()
{
    static const std::vector<VLCommandOption> options{
        {"--verbose", "", "also log the diagnostic lines of the modes (how files were read and grouped)"},
        {"--trace", "", "also log the diagnostic lines that would flood the log"},
    };
    return options;
}

const VLCommandMode *VLCommandTable::find(const std::string &name)
{
    // The viewer's row has an empty name, so find(std::string()) returns it. An unknown name gives
    // nullptr.
    for (const VLCommandMode &mode : modes())
        if (mode.name == name)
            return &mode;
    return nullptr;
}

// Words are compared with the global options before any mode is known, so position does not
// matter: {"--info", "--verbose", "a.dcm"} leaves {"--info", "a.dcm"} and takes --verbose.
bool VLCommandTable::takeGlobalOptions(std::vector<std::string> &args, std::vector<VLGlobalOption> &taken,
                                       std::string &error)
{
    // The words to keep gather here and replace args only at the end. When a value is missing args
    // is therefore unchanged, although taken may already hold the options found before it.
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto global =
            std::find_if(globalOptions().begin(), globalOptions().end(),
                         [&](const VLCommandOption &option) { return option.name == args[i]; });
        if (global == globalOptions().end()) {
            rest.push_back(args[i]);
            continue;
        }
        if (global->argument.empty()) {
            taken.push_back({global->name, {}});
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "vlview: " + global->name + " needs " + global->argument + "; see vlview --help";
            return false;
        }
        // Steps over the value as well, so it is neither kept in rest nor looked up as an option.
        taken.push_back({global->name, args[++i]});
    }
    args = std::move(rest);
    return true;
}

bool VLCommandTable::looksLikeOption(const std::string &arg)
{
    // Longer than two characters, so a bare "--" is no option and passes as an operand.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
        return true;
    // A short option is a dash and a letter; "-5" is a number.
    return arg.size() == 2 && arg[0] == '-' && ((arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

// The first argument that looks like an option but is none of the mode's.
// An option's argument is skipped, so "--wl -100" or "--series --odd" pass.
std::optional<std::string> VLCommandTable::unknownOption(const VLCommandMode &mode,
                                                         const std::vector<std::string> &args)
{
    // For --export-raw, {"out", "--slab", "max"} returns "--slab", as that row lists only --data,
    // --series and --volume. An option that stands last without its value steps past the end and
    // is not reported; that is left to the mode's parser, or to choose() for the viewer.
    for (size_t i = 0; i < args.size(); ++i) {
        const auto known = std::find_if(mode.options.begin(), mode.options.end(),
                                         [&](const VLCommandOption &option) { return option.name == args[i]; });
        if (known != mode.options.end()) {
            if (!known->argument.empty())
                ++i;
        } else if (looksLikeOption(args[i])) {
            return args[i];
        }
    }
    return std::nullopt;
}

bool VLCommandTable::isViewerOption(const std::string &arg)
{
    // The viewer has no mode word, so its own options may stand first. This test keeps "vlview
    // --overlay seg.nii scan" from being read as a mode named --overlay.
    const VLCommandMode *viewer = find(std::string());
    return viewer && std::any_of(viewer->options.begin(), viewer->options.end(),
                                 [&](const VLCommandOption &option) { return option.name == arg; });
}

VLCommandChoice VLCommandTable::choose(const std::vector<std::string> &args)
{
    VLCommandChoice choice;
    // "vlview --snapshot --help" asks for help, not for a snapshot.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        // Leaves args empty, so whatever else was on the line, even an unknown option, is not
        // checked.
        choice.mode = find("--help");
        return choice;
    }
    // Only the first word can name a mode. "-5" does not look like an option and goes to the
    // viewer as a path, while "-k" in first place is looked up as a mode and refused.
    const bool named = !args.empty() && looksLikeOption(args[0]) && !isViewerOption(args[0]);
    const VLCommandMode *mode = find(named ? args[0] : std::string());
    if (!mode) {
        // Only a named mode can be missing, because the viewer's row is in the table, so args has
        // a first word here.
        choice.error = "vlview: unknown option " + args[0] + "; see vlview --help";
        return choice;
    }
    // Drops the mode word if there was one; the viewer keeps every argument. For "--snapshot
    // out.png --wl -100" this leaves three words, and -100 passes the check as the value of --wl.
    choice.args.assign(args.begin() + (named ? 1 : 0), args.end());
    if (const std::optional<std::string> unknown = unknownOption(*mode, choice.args)) {
        choice.error = "vlview: unknown option " + *unknown;
        // The viewer has no name to print, so its message ends after the option.
        choice.error += mode->name.empty() ? std::string() : " for " + mode->name;
        choice.error += "; see vlview --help";
        // mode is still null on this path, and that is how run() recognises misuse.
        choice.args.clear();
        return choice;
    }
    // The viewer has no parser of its own to say an option lacks its value.
    if (mode->name.empty()) {
        for (size_t i = 0; i < choice.args.size(); ++i) {
            if (!isViewerOption(choice.args[i]))
                continue;
            if (i + 1 >= choice.args.size()) {
                choice.error = "vlview: " + choice.args[i] + " needs a file; see vlview --help";
                choice.args.clear();
                return choice;
            }
            // Skips the value, so a file that happens to be called --overlay is not taken for
            // another option.
            ++i;
        }
    }
    // Set last, once every check has passed, so a choice never holds both a mode and an error.
    choice.mode = mode;
    return choice;
}

std::string VLCommandTable::helpText()
{
    std::string text = "usage: vlview [GLOBAL OPTIONS] [MODE] [OPTIONS] [OPERANDS]\n\nModes:\n";
    for (const VLCommandMode &mode : modes()) {
        // Empty parts are left out: the viewer's line has no mode word, and --pacs-clear-cache,
        // with neither operands nor options, is just "vlview --pacs-clear-cache".
        std::string synopsis = "vlview";
        if (!mode.name.empty())
            synopsis += " " + mode.name;
        if (!mode.operands.empty())
            synopsis += " " + mode.operands;
        if (!mode.options.empty())
            synopsis += " [OPTIONS]";
        text += "  " + synopsis + "\n      " + mode.summary + "\n";
        appendOptions(text, mode.options);
        text += "\n";
    }
    text += "NODE is dicom://CALLED_AE@HOST:PORT or an http:// or https:// DICOMweb base URL. With --study UID\n"
            "[--series UID] [--aet AET] it also stands in for PATH in the modes that load a volume: the study is\n"
            "retrieved into the cache (or found complete there) and opened as a folder.\n\n";
    text += "Global options (anywhere on the command line):\n";
    // Shares its layout with the modes' options, so these lines get the same indent and their own
    // column width.
    appendOptions(text, globalOptions());
    text += "\nExit status: 0 done, 1 failed (the reason on standard error), 2 misused (unknown option, bad "
            "value).\n";
    return text;
}

std::string VLCommandTable::versionText()
{
    std::string text = "vlview " VLVIEW_VERSION "\n";
    text += "DCMTK " OFFIS_DCMTK_VERSION_STRING "\n";
    // opj_version() and qVersion() ask the library that is loaded, while the DCMTK and "built
    // with" strings are fixed at compile time. The two Qt numbers can therefore differ.
    text += std::string("OpenJPEG ") + opj_version() + "\n";
    text += std::string("Qt ") + qVersion() + " (built with " QT_VERSION_STR ")\n";
    return text;
}
