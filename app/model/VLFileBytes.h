#pragma once

// Reads a whole file into one shared buffer with a single allocation: the
// sample volume and NRRD data files are hundreds of megabytes, so the bytes
// go straight from the file into the buffer the volume keeps.

#include "VLBytes.h"

#include <filesystem>
#include <string>

class VLFileBytes {
public:
    // The file's bytes, or nullptr when it cannot be read whole; error (when
    // given) then says why.
    static VLBuffer readWhole(const std::filesystem::path &file, std::string *error = nullptr);
};
