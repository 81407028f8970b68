#pragma once

#include <optional>
#include <string>
#include <vector>

// vlview --export-nifti OUT.nii[.gz] [--series UID[:STACK]] [--volume N] [PATH]:
// loads PATH the way the viewer does (the sample volume without PATH) and
// writes it as a NIfTI-1 image (compressed when OUT ends in .gz) with a JSON
// sidecar beside it (OUT.json: the series' acquisition details and the
// window); then prints one JSON line: width, height, depth, spacing [x, y, z],
// affine (the sform, row-major, RAS), bytes (the samples, uncompressed) and
// seconds (loading and writing), and volumes for a 4D file.
//
// A stack of several volumes is written as one 4D image, each volume read
// as its turn comes (pixdim[4] the mean step in seconds for time points, else
// 0; the sidecar's EchoTime one per echo and TriggerTimes one per phase, in
// seconds), with OUT.bval and OUT.bvec beside it for diffusion; --volume N
// writes volume N alone as a 3D image. A tilted or unevenly spaced stack is
// written as its regular grid.
//
// Exit status: 0 written; 1 nothing usable loaded, a colour volume, or the
// files or the line not written (no half-written file is left); 2 misuse.
class VLExportNiftiCommand {
public:
    struct Options {
        std::string out;
        std::optional<std::string> series; // UID or UID:STACK
        std::optional<size_t> volume;      // one volume only, from 0
        std::optional<std::string> path;
    };

    // The arguments after --export-nifti; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Inside a QCoreApplication, for the parallel load; the exit status.
    static int run(const Options &options);
};
