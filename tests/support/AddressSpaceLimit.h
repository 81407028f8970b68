#pragma once

// Runs a piece of a test in a forked child process whose address space is
// limited (setrlimit RLIMIT_AS), so that a test can assert that reading a
// file stays within a memory bound without timing anything, and without
// letting a regression take the machine's memory.

#include <cstdint>
#include <functional>

namespace AddressSpaceLimit {

// False in sanitizer builds, which reserve terabytes of address space for
// their shadow memory and cannot run under such a limit.
bool available();

// The child's exit code from body(), 124 when body() threw, or -1 when the
// child died of a signal or could not be started.
int runInChild(uint64_t limitBytes, const std::function<int()> &body);

// The address space the calling process uses now, in bytes (0 if unknown).
uint64_t currentBytes();

} // namespace AddressSpaceLimit
