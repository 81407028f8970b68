// vlview: a viewer for medical image series, and its command-line modes.

#include "VLExportRawCommand.h"
#include "VLInfoCommand.h"
#include "VLLog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void printUsage()
{
    std::fputs("usage: vlview [--trace] [PATH]\n"
               "       vlview [--trace] --info FILE...\n"
               "       vlview [--trace] --export-raw OUT [--data RAW] [PATH]\n",
               stderr);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0)
            vlSetTraceEnabled(true);
        else
            args.emplace_back(argv[i]);
    }
    if (!args.empty() && args[0] == "--info") {
        if (args.size() < 2) {
            printUsage();
            return 2;
        }
        return VLInfoCommand::run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args[0] == "--export-raw")
        return VLExportRawCommand::run(argc, argv, std::vector<std::string>(args.begin() + 1, args.end()));
    std::fputs("vlview: the viewer window is not available in this build yet\n", stderr);
    printUsage();
    return 2;
}
