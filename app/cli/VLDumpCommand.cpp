/*
 * Dumps the paths in argument order, writing each result before the next file is read; a failure
 * sets the exit status for good but does not stop the loop.
 */
#include "VLDumpCommand.h"

#include "VLJsonDump.h"

#include <cstdio>

int VLDumpCommand::run(const std::vector<std::string> &paths)
{
    int status = 0;
    for (const std::string &path : paths) {
        const VLResult<std::string> dumped = VLJsonDump::dumpFile(path);
        if (!dumped.ok()) {
            std::fprintf(stderr, "vlview: %s %s\n", path.c_str(), dumped.failure().reason.c_str());
            status = 1;
            continue;
        }
        std::fwrite(dumped.value().data(), 1, dumped.value().size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return status;
}
