#pragma once

// How far an open has come, written by the threads that read and read by
// whoever shows it (the window polls it now and then). Counts only grow.

#include <atomic>
#include <cstddef>

struct VLLoadProgress {
    std::atomic<size_t> found{0}; // files to read
    std::atomic<size_t> read{0};  // files read so far, kept or left out
};
