#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Runs a piece of a test in a forked child process, for the two things a test
// cannot do safely in its own process:
//  - hang: a read that blocks for ever is ended by an alarm after the guard
//    time and reported, so a regression fails the test instead of stopping
//    the suite (a guard against hanging, not a measure of speed);
//  - bound memory: the child's address space may be limited (RLIMIT_AS) to
//    what it has plus some headroom, so an allocation the size of a crafted
//    file fails there. Under AddressSanitizer or ThreadSanitizer, whose
//    shadow memory fills the address space, the limit is left out and only
//    the result is checked.
// The body returns the child's exit status (0 for success); the child ends
// with _exit, so no destructor of the parent's objects runs in it.
class GuardedChild {
public:
    struct Outcome {
        bool exited = false; // ended by returning from the body
        int status = -1;     // the body's result when exited, else the signal
        bool hung = false;   // killed by the guard
        std::string describe() const;
    };

    // headroomBytes 0: no memory limit.
    static Outcome run(const std::function<int()> &body, uint64_t headroomBytes = 0, unsigned guardSeconds = 20);

    // Whether run() can limit memory in this build.
    static bool limitsMemory();
};
