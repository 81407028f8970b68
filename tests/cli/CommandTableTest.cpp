// The one table of modes and options: what --help prints, how a command line
// is checked against it, and that it lists exactly the options each mode's
// parser reads.

#include "VLCommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace {

// Dereferences the result of find unchecked, so callers first assert that the mode exists.
std::set<std::string> tableOptions(const std::string &mode)
{
    std::set<std::string> names;
    for (const VLCommandOption &option : VLCommandTable::find(mode)->options)
        names.insert(option.name);
    return names;
}

// The "--name" literals a parser's source compares arguments with; its own
// mode word (in its messages) is no option.
std::set<std::string> sourceOptions(const std::string &file, const std::string &mode)
{
    std::ifstream in(std::string(VLVIEW_SOURCE_DIR) + "/app/cli/" + file);
    // Stream buffer iterators copy the file unchanged, white space included. The braces keep the
    // line from being parsed as a function declaration.
    const std::string source{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened also reads as empty; without this check it would look like a
    // parser with no options.
    EXPECT_FALSE(source.empty()) << file;
    std::set<std::string> names;
    // The closing quote must follow the name directly, so "--size" counts but a message such as
    // "--size needs a value" does not. Group 1 is the name without its quotes.
    const std::regex literal("\"(--[a-z0-9][a-z0-9-]*)\"");
    // The iterator refers to both source and literal rather than copying them, so both are named
    // variables that outlive the loop. The set merges options that a parser mentions more than
    // once.
    for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator(); ++it)
        if ((*it)[1] != mode)
            names.insert((*it)[1]);
    return names;
}

} // namespace

// Searches the help text for strings built from the table itself, so a new mode or option is
// covered without a change here.
TEST(CommandTable, HelpListsEveryModeAndOption)
{
    const std::string help = VLCommandTable::helpText();
    for (const VLCommandMode &mode : VLCommandTable::modes()) {
        EXPECT_NE(help.find("vlview " + mode.name), std::string::npos) << mode.name;
        EXPECT_NE(help.find(mode.summary), std::string::npos) << mode.name;
        // An option that takes a value must appear together with its placeholder, as in "--size
        // WxH"; a plain switch must appear by name alone.
        for (const VLCommandOption &option : mode.options)
            EXPECT_NE(help.find(option.name + (option.argument.empty() ? "" : " " + option.argument)),
                      std::string::npos)
                << mode.name << " " << option.name;
    }
    for (const VLCommandOption &option : VLCommandTable::globalOptions())
        EXPECT_NE(help.find(option.name), std::string::npos) << option.name;
    EXPECT_NE(help.find("Exit status: 0"), std::string::npos);
}

// Each mode's parser reads the options its row lists, no more and no fewer.
TEST(CommandTable, AgreesWithTheParsers)
{
    // Pairs each mode with the source file that parses it. The test reads those files as text, so
    // renaming one means changing its row here.
    const std::vector<std::pair<std::string, std::string>> parsers{
        {"--export-raw", "VLExportRawCommand.cpp"},     {"--export-nifti", "VLExportNiftiCommand.cpp"},
        {"--export-plane", "VLExportPlaneCommand.cpp"}, {"--snapshot", "VLSnapshotCommand.cpp"},
        {"--movie", "VLMovieCommand.cpp"},              {"--render-bench", "VLRenderBenchCommand.cpp"},
        {"--deidentify", "VLDeidentifyCommand.cpp"},    {"--info", "VLInfoCommand.cpp"},
        {"--dump", "VLDumpCommand.cpp"},                {"--series", "VLSeriesCommand.cpp"},
        {"--probe", "VLProbeCommand.cpp"},
    };
    for (const auto &[mode, file] : parsers) {
        SCOPED_TRACE(mode);
        // Stops the test before tableOptions would dereference a null pointer.
        ASSERT_NE(VLCommandTable::find(mode), nullptr);
        // Comparing whole sets catches both directions: an option that is parsed but not listed,
        // and one that is listed but not parsed.
        EXPECT_EQ(tableOptions(mode), sourceOptions(file, mode));
    }
    // The archive modes share one parser: together they read what their rows list.
    const std::vector<std::string> archiveModes{"--pacs-echo", "--pacs-find", "--pacs-get", "--pacs-clear-cache"};
    std::set<std::string> archiveOptions;
    // The empty mode word excludes nothing, because a matched name has at least three characters.
    // The four mode words therefore end up in this set and are erased one by one in the loop.
    std::set<std::string> archiveSource = sourceOptions("VLPacsCommand.cpp", "");
    for (const std::string &mode : archiveModes) {
        ASSERT_NE(VLCommandTable::find(mode), nullptr) << mode;
        const std::set<std::string> options = tableOptions(mode);
        // A union, because the source text does not show which archive mode an option belongs to.
        // The comparison below cannot notice an option listed under the wrong archive mode.
        archiveOptions.insert(options.begin(), options.end());
        archiveSource.erase(mode);
    }
    archiveOptions.erase("-k"); // a short option; the literal pattern reads long ones only
    EXPECT_EQ(archiveOptions, archiveSource);
    // Every mode that runs a command has its parser in the lists above.
    for (const VLCommandMode &mode : VLCommandTable::modes()) {
        // Skipped are the viewer, whose parse is null, the two modes that only print text, and the
        // archive modes handled above. A new mode with a parser fails here until it is added to
        // parsers.
        if (mode.parse == nullptr || mode.name == "--help" || mode.name == "--version" ||
            std::find(archiveModes.begin(), archiveModes.end(), mode.name) != archiveModes.end())
            continue;
        EXPECT_TRUE(std::any_of(parsers.begin(), parsers.end(), [&](const auto &p) { return p.first == mode.name; }))
            << mode.name;
    }
}

// Passes choose the words that follow the program name and expects either a mode with an empty
// error, or no mode with the exact message.
TEST(CommandTable, ChoosesTheModeAndChecksItsOptions)
{
    struct Case {
        std::vector<std::string> args;
        // An empty string is the viewer, the mode without a name, and so differs from nullptr.
        const char *mode; // nullptr: refused
        const char *error;
    };
    // The first word does not settle everything: --help wins even after --snapshot out.png. In the
    // --wl case, -100 and --odd pass because each is the value of the option before it. An unknown
    // option is reported "for" a mode only if one was chosen, so --fps after a.dcm gets the
    // shorter message.
    const std::vector<Case> cases{
        {{}, "", ""},
        {{"a.dcm", "b.dcm", "folder"}, "", ""},
        {{"--version"}, "--version", ""},
        {{"--snapshot", "out.png", "--help"}, "--help", ""},
        {{"--snapshot", "out.png", "--size", "64x64", "--crosshair", "--plane", "axial"}, "--snapshot", ""},
        // An option's value is never taken for an option.
        {{"--snapshot", "out.png", "--wl", "-100", "--series", "--odd"}, "--snapshot", ""},
        {{"--snapshot", "out.png", "--bogus"}, nullptr,
         "vlview: unknown option --bogus for --snapshot; see vlview --help"},
        {{"--export-raw", "out", "--plane", "axial"}, nullptr,
         "vlview: unknown option --plane for --export-raw; see vlview --help"},
        {{"--info", "-x", "a.dcm"}, nullptr, "vlview: unknown option -x for --info; see vlview --help"},
        {{"--no-such-mode"}, nullptr, "vlview: unknown option --no-such-mode; see vlview --help"},
        {{"a.dcm", "--fps", "3"}, nullptr, "vlview: unknown option --fps; see vlview --help"},
        // The viewer's own option, first or after the paths; its file is never a mode.
        {{"--overlay", "seg.dcm", "folder"}, "", ""},
        {{"folder", "--overlay", "--snapshot"}, "", ""},
        {{"folder", "--overlay"}, nullptr, "vlview: --overlay needs a file; see vlview --help"},
    };
    for (const Case &c : cases) {
        const VLCommandChoice choice = VLCommandTable::choose(c.args);
        if (c.mode == nullptr) {
            EXPECT_EQ(choice.mode, nullptr);
            EXPECT_EQ(choice.error, c.error);
        } else {
            // Must be fatal, since the next line dereferences the mode. The streamed error tells
            // why the words were refused.
            ASSERT_NE(choice.mode, nullptr) << choice.error;
            EXPECT_EQ(choice.mode->name, c.mode);
            EXPECT_TRUE(choice.error.empty());
        }
    }
}

// Global options are removed from args in place, so what remains can be matched against a mode's
// own options. The other words keep their order.
TEST(CommandTable, GlobalOptionsAreTakenAnywhere)
{
    std::vector<std::string> args{"--info", "--trace", "a.dcm", "--trace"};
    std::vector<VLGlobalOption> taken;
    std::string error;
    ASSERT_TRUE(VLCommandTable::takeGlobalOptions(args, taken, error)) << error;
    EXPECT_EQ(args, (std::vector<std::string>{"--info", "a.dcm"}));
    // A repeated option is recorded once per occurrence, not merged: the two --trace words give
    // two entries. The assertion also guards the index on the next line.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].name, "--trace");
}

TEST(CommandTable, VersionNamesTheLibraries)
{
    const std::string version = VLCommandTable::versionText();
    // Requires three numbers and a line break straight after them, so a suffix on the version
    // would fail.
    EXPECT_TRUE(std::regex_search(version, std::regex("^vlview [0-9]+\\.[0-9]+\\.[0-9]+\n")));
    // The leading line break requires each library to start a line of its own. Only the major
    // version is fixed, so a minor library update does not break the test.
    for (const char *library : {"\nDCMTK 3.", "\nOpenJPEG 2.", "\nQt 6."})
        EXPECT_NE(version.find(library), std::string::npos) << library;
}

// What each mode runs in: the drawing modes a QGuiApplication on the drawing
// platform, the modes that load or reach an archive a QCoreApplication, the
// viewer the windows' QApplication, and the rest no application at all.
TEST(CommandTable, EachModeNamesTheApplicationItNeeds)
{
    const std::vector<std::pair<std::string, VLCommandApplication>> expected{
        {"", VLCommandApplication::widgets},
        {"--help", VLCommandApplication::none},
        {"--version", VLCommandApplication::none},
        {"--info", VLCommandApplication::none},
        {"--dump", VLCommandApplication::none},
        {"--series", VLCommandApplication::none},
        {"--deidentify", VLCommandApplication::none},
        {"--export-raw", VLCommandApplication::core},
        {"--export-nifti", VLCommandApplication::core},
        {"--export-plane", VLCommandApplication::core},
        {"--probe", VLCommandApplication::core},
        {"--pacs-echo", VLCommandApplication::core},
        {"--pacs-find", VLCommandApplication::core},
        {"--pacs-get", VLCommandApplication::core},
        {"--pacs-clear-cache", VLCommandApplication::core},
        {"--snapshot", VLCommandApplication::drawing},
        {"--movie", VLCommandApplication::drawing},
        {"--render-bench", VLCommandApplication::drawing},
    };
    // Together with the lookups below, the equal counts make a mode added to the table fail here
    // until its application is stated.
    ASSERT_EQ(VLCommandTable::modes().size(), expected.size());
    for (const auto &[name, application] : expected) {
        const VLCommandMode *mode = VLCommandTable::find(name);
        ASSERT_NE(mode, nullptr) << name;
        EXPECT_EQ(mode->application, application) << name;
        // Holds both ways: the nameless viewer has no parse function, and every named mode has
        // one.
        EXPECT_EQ(mode->parse == nullptr, name.empty()) << name;
    }
}

// A misused mode is refused before any application or work starts: what was
// wrong, the mode's usage where it has one, exit status 2.
TEST(CommandTable, RunRefusesMisuseWithTheUsage)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each text is the complete expected error output. Options unknown to the table are refused
    // with one line that points to --help. A known option with a bad value, such as --frames 0,
    // gets the reason followed by the mode's usage.
    const std::vector<Case> cases{
        {{"--info"}, "usage: vlview [--verbose] [--trace] --info FILE...\nsee vlview --help\n"},
        {{"--series", "a", "b"}, "usage: vlview [--verbose] [--trace] --series PATH\nsee vlview --help\n"},
        {{"--export-raw"}, "vlview: --export-raw needs OUT and at most one PATH\n"
                           "usage: vlview [--verbose] [--trace] --export-raw OUT [--data RAW] [--series UID[:STACK]] "
                           "[--volume N] [PATH]\n"},
        {{"--deidentify", "out"}, "vlview: --deidentify needs OUTDIR and PATH\n"
                                  "usage: vlview [--verbose] [--trace] --deidentify OUTDIR [--allow-burned-in] PATH\n"},
        {{"--render-bench", "--frames", "0"}, "vlview: bad value for --frames: 0\n"
                                              "usage: vlview [--verbose] [--trace] --render-bench [--size WxH] "
                                              "[--frames N] [--preset NAME]\n"
                                              "              [--blend composite|max|min|mean] [--interactive] "
                                              "[--series UID[:STACK]]\n              [--volume N] [PATH]\n"},
        {{"--probe", "1,2"}, "vlview: bad value for --probe: 1,2 (three numbers X,Y,Z in millimetres)\n"
                             "usage: vlview [--verbose] [--trace] --probe X,Y,Z [--series UID[:STACK]] [--volume N] "
                             "[--overlay FILE]... [PATH...]\n"},
        {{"--pacs-get"}, "vlview: --pacs-get needs a NODE (dicom://CALLED_AE@HOST:PORT or an http(s):// URL)\n"},
        {{"--snapshot", "out.png", "--bogus"}, "vlview: unknown option --bogus for --snapshot; see vlview --help\n"},
        {{"--no-such-mode"}, "vlview: unknown option --no-such-mode; see vlview --help\n"},
    };
    for (const Case &c : cases) {
        // run takes argv in the form main receives it, so the program name comes first.
        std::vector<std::string> words{"vlview"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        // Iterates by reference, because the pointers must lead into words itself. Adding to words
        // after this loop could move the strings and leave argv dangling.
        for (std::string &word : words)
            argv.push_back(word.data());
        int argc = int(argv.size());
        // Stands in for starting the viewer. Being called at all is a failure, and its return
        // value of 0 would also miss the expected status 2.
        const auto noViewer = [](const std::vector<std::string> &) {
            ADD_FAILURE() << "the viewer started";
            return 0;
        };
        // Capture covers just the call to run. GetCapturedStderr ends it, which lets the next case
        // begin a new one.
        testing::internal::CaptureStderr();
        const int status = VLCommandTable::run(argc, argv.data(), noViewer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.args[0];
        EXPECT_EQ(status, 2) << c.args[0];
    }
}
