#pragma once

// Every way to start vlview in one table: the modes, their operands, their
// options with argument names, and a line of help for each. The runner
// dispatches from it, --help prints it and the option check reads it, so the
// three cannot disagree. Adding a mode is one row (its parse and run
// functions, the application it needs); adding an option is one line in its
// mode's row.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VLCommandOption {
    std::string name;     // "--size", or a short "-k"
    std::string argument; // "WxH"; empty for a flag
    std::string help;
};

// What a mode needs around it while it runs: nothing of Qt, a
// QCoreApplication (the parallel load, the network), a QGuiApplication on the
// drawing platform, or the windows' QApplication.
enum class VLCommandApplication { none, core, drawing, widgets };

// A mode's arguments made into its work, to be run once its application
// exists; the exit status.
using VLCommandWork = std::function<int()>;
// Empty work, with error set (or left empty when the usage says it all), on misuse.
using VLCommandParse = VLCommandWork (*)(const std::vector<std::string> &args, std::string &error);

// The windows on the paths given, inside the QApplication the runner made.
using VLCommandViewer = int (*)(const std::vector<std::string> &paths);

struct VLCommandMode {
    std::string name;     // "--snapshot"; empty for the viewer
    std::string operands; // "OUT.png [PATH]"
    std::string summary;
    std::vector<VLCommandOption> options;
    VLCommandApplication application = VLCommandApplication::none;
    // nullptr for the viewer, which the caller of run() supplies.
    VLCommandParse parse = nullptr;
};

// A global option found on the command line, with its value (empty for a flag).
struct VLGlobalOption {
    std::string name;
    std::string value;
};

// The mode a command line asks for, or why it is misused.
struct VLCommandChoice {
    const VLCommandMode *mode = nullptr;
    std::vector<std::string> args; // after the mode word
    std::string error;             // empty when mode is set
};

class VLCommandTable {
public:
    // The whole command line, from the global options to the mode's exit
    // status: a NODE in place of PATH fetched, the mode chosen and its
    // arguments parsed (usage and exit status 2 on misuse), then its
    // application made (the drawing platform chosen first) and the mode run.
    static int run(int &argc, char **argv, VLCommandViewer viewer);

    static const std::vector<VLCommandMode> &modes();
    // Options taken anywhere on the command line, whatever the mode.
    static const std::vector<VLCommandOption> &globalOptions();

    static const VLCommandMode *find(const std::string &name);
    // Takes the global options out of the arguments, wherever they stand;
    // false, with error set, when one lacks its value.
    static bool takeGlobalOptions(std::vector<std::string> &args, std::vector<VLGlobalOption> &taken,
                                  std::string &error);
    // The mode the arguments (global options already taken out) name, with
    // every option checked against the ones its row lists.
    static VLCommandChoice choose(const std::vector<std::string> &args);

    // The whole --help text.
    static std::string helpText();
    // "vlview 0.1.0" and the libraries it was built with and runs on.
    static std::string versionText();

private:
    static bool looksLikeOption(const std::string &arg);
    // An option of the viewer itself (--overlay), not the name of a mode.
    static bool isViewerOption(const std::string &arg);
    static std::optional<std::string> unknownOption(const VLCommandMode &mode, const std::vector<std::string> &args);
};
