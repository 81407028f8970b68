#pragma once

#include <optional>
#include <string>
#include <vector>

// vlview --export-nifti OUT.nii[.gz] [--series UID[:STACK]] [PATH]: loads PATH
// the way the viewer does (the sample volume without PATH) and writes it as a
// NIfTI-1 image (compressed when OUT ends in .gz) with a JSON sidecar beside
// it (OUT.json: the series' acquisition details and the window); then prints
// one JSON line: width, height, depth, spacing [x, y, z], affine (the sform,
// row-major, RAS), bytes (the samples, uncompressed) and seconds (loading and
// writing).
//
// Exit status: 0 written; 1 nothing usable loaded, a colour volume, or the
// files or the line not written (no half-written file is left); 2 misuse.
class VLExportNiftiCommand {
public:
    struct Options {
        std::string out;
        std::optional<std::string> series; // UID or UID:STACK
        std::optional<std::string> path;
    };

    // The arguments after --export-nifti; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Inside a QCoreApplication, for the parallel load; the exit status.
    static int run(const Options &options);
};
