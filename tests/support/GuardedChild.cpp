/*
 * Forks a child, runs the body in it under an alarm and an optional memory limit, and translates
 * the child's wait status into an Outcome. The parent blocks until the child ends, so the alarm is
 * what bounds the wait.
 */
#include "GuardedChild.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process's current virtual size, from /proc/self/statm (in pages).
uint64_t addressSpaceInUse()
{
    uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

[[noreturn]] void runChild(const std::function<int()> &body, uint64_t headroomBytes, unsigned guardSeconds)
{
    if (headroomBytes > 0 && GuardedChild::limitsMemory()) {
        // The child begins with a copy of the parent's address space, so the limit has to be
        // counted from what is already in use.
        const rlim_t limit = addressSpaceInUse() + headroomBytes;
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bound) != 0)
            ::_exit(125);
    }
    ::alarm(guardSeconds);
    int status = 126;
    try {
        status = body();
    } catch (...) {
        // The exception must stop here, or it would unwind into the test framework's copy in the
        // child; describe() recognises this status.
        status = 124;
    }
    // Ending with _exit does not flush stdio, so output of the body would be lost without this.
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace

bool GuardedChild::limitsMemory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    // Kept in an #if of its own because a preprocessor without __has_feature could not parse the
    // call.
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

GuardedChild::Outcome GuardedChild::run(const std::function<int()> &body, uint64_t headroomBytes, unsigned guardSeconds)
{
    // Text still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        runChild(body, headroomBytes, guardSeconds);
    Outcome outcome;
    int raw = 0;
    if (child < 0 || ::waitpid(child, &raw, 0) != child)
        return outcome;
    if (WIFEXITED(raw)) {
        outcome.exited = true;
        outcome.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        outcome.status = WTERMSIG(raw);
        // The guard's alarm arrives as SIGALRM, whose default action ends the process.
        outcome.hung = outcome.status == SIGALRM;
    }
    return outcome;
}

std::string GuardedChild::Outcome::describe() const
{
    if (hung)
        return "the child hung and was killed by its guard";
    if (exited)
        return "the child exited with status " + std::to_string(status) +
               (status == 124 ? " (an exception escaped)" : "");
    return "the child ended on signal " + std::to_string(status);
}
