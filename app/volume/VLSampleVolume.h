#pragma once

// The sample CT volume shown before anything is opened: the file
// "512x512x463-16U.raw" shipped beside the executable.
//
// Every renderer starts on this volume, so the process reads the file once and
// hands the same buffer to each of them. When the file is missing or shorter
// than the volume needs, one line is logged and an all-zero volume of the full
// size stands in, so the viewer still starts.

#include "VLBytes.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

class VLSampleVolume {
public:
    static constexpr uint64_t width = 512;
    static constexpr uint64_t height = 512;
    static constexpr uint64_t depth = 463;
    static constexpr double cellspaceX = 0.625;
    static constexpr double cellspaceY = 0.625;
    static constexpr double cellspaceZ = 1.0;
    static constexpr uint64_t byteCount = width * height * depth * 2;
    // An axial stack: x to the patient's left, y to the back, z towards the head
    // (LPS identity), voxel 0 at the origin.
    static constexpr std::array<double, 3> origin{0.0, 0.0, 0.0};
    static constexpr std::array<double, 9> direction{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    static constexpr const char *fileName = "512x512x463-16U.raw";

    // The shared samples: read on the first call, from any thread; later calls
    // neither read nor copy while a volume still holds them.
    static VLBuffer samples();

    // Makes the sample be looked for in this folder only (tests); an empty path
    // restores the normal search. Drops the shared buffer, so the next call of
    // samples() reads again.
    static void setResourceDirectory(const std::filesystem::path &directory);

    // Folders searched for the file, in order: the set folder, or else the
    // executable's folder and then <prefix>/share/vlview beside its bin folder.
    static std::vector<std::filesystem::path> searchDirectories();

    // How many times this process has read the sample file.
    static int readCount();

    // Reads one sample file: its whole contents, or the all-zero stand-in with
    // one log line when it is missing, unreadable or too short.
    static VLBuffer readFile(const std::filesystem::path &file);

    // The all-zero volume of the sample's size; nullptr when memory runs out.
    static VLBuffer zeroVolume();
};
