#pragma once

// Every way to start vlview in one table: the modes, their operands, their
// options with argument names, and a line of help for each. main() dispatches
// from it, --help prints it and the option check reads it, so the three
// cannot disagree. Adding a mode is one row (and its runner); adding an
// option is one line in its mode's row.

#include <optional>
#include <string>
#include <vector>

struct VLCommandOption {
    std::string name;     // "--size", or a short "-k"
    std::string argument; // "WxH"; empty for a flag
    std::string help;
};

// What a runner gets: the process's argc and argv (the drawing modes make a
// Qt application from them) and the arguments after the mode word.
struct VLCommandCall {
    int &argc;
    char **argv;
    const std::vector<std::string> &args;
};

struct VLCommandMode {
    std::string name;     // "--snapshot"; empty for the viewer
    std::string operands; // "OUT.png [PATH]"
    std::string summary;
    std::vector<VLCommandOption> options;
    // nullptr for the viewer, which main() starts itself.
    int (*run)(const VLCommandCall &call) = nullptr;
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
    static std::optional<std::string> unknownOption(const VLCommandMode &mode, const std::vector<std::string> &args);
};
