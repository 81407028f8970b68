#pragma once

#include "VLPlaneExtract.h"

#include <optional>
#include <string>
#include <vector>

// vlview --export-plane OUT --plane axial|coronal|sagittal --index N
//        [--slab max|min|mean:COUNT] [--series UID[:STACK]] [--volume N] [PATH]
// loads PATH the way the viewer does (the sample volume without PATH) and
// writes one index plane of it, or a slab of COUNT planes around it, to OUT
// as little-endian signed 16-bit samples, row after row; then prints one JSON
// line: plane, index, width, height, spacing ([column, row] in millimetres),
// bytes and sha256 of what OUT holds.
//
// Exit status: 0 written; 1 nothing usable loaded, a colour volume, or OUT or
// the line not written; 2 misuse (a bad plane, index or count), with the usage.
class VLExportPlaneCommand {
public:
    struct Options {
        std::string out;
        VLPlaneRequest request;
        std::optional<std::string> series; // UID or UID:STACK
        size_t volume = 0;                 // of a stack of several, from 0
        std::optional<std::string> path;
    };

    // The arguments after --export-plane; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Inside a QCoreApplication, for the parallel load; the process exit status.
    static int run(const Options &options);
};
