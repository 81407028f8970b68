#include "AddressSpaceLimit.h"

#include "GuardedChild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace AddressSpaceLimit {

bool available()
{
    return GuardedChild::limitsMemory();
}

int runInChild(uint64_t limitBytes, const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const rlimit limit{limitBytes, limitBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(125);
        // Nothing may leave the child but its exit code: an exception
        // unwinding into the test framework would run the rest of the
        // tests a second time in this copy of the process.
        int code = 124;
        try {
            code = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

uint64_t currentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

} // namespace AddressSpaceLimit
