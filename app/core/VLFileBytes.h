#pragma once

// Reads a whole file into one shared buffer with a single allocation: the
// sample volume and NRRD data files are hundreds of megabytes, so the bytes
// go straight from the file into the buffer the volume keeps.
//
// Only regular files are read (see VLRegularFile): a FIFO or a device given as
// a file is refused at once instead of blocking the reading thread.

#include "VLBytes.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/types.h>

class VLFileBytes {
public:
    // The file's bytes, or nullptr when it cannot be read whole; error (when
    // given) then says why.
    static VLBuffer readWhole(const std::filesystem::path &file, std::string *error = nullptr);
    // The file's first limit bytes, or all of it when it is shorter: a file
    // far larger than what the caller needs is never read whole.
    static VLBuffer readAtMost(const std::filesystem::path &file, uint64_t limit, std::string *error = nullptr);
    // Reads up to size bytes from fd, going on after interrupted reads and
    // short ones; the count read (less than size only at the end of the
    // file), or -1 with errno set.
    static ssize_t readSome(int fd, uint8_t *into, size_t size);
};
