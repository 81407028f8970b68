#pragma once

#include <optional>
#include <string>
#include <vector>

// vlview --export-raw OUT [--data RAW] [--series UID[:STACK]] [--volume N] [PATH]: loads
// PATH the way the viewer does (a DICOM file, a folder or DICOMDIR, whose
// preferred stack or the one --series names is read, or a NRRD header whose
// data file is RAW or else the one its header names), writes the resulting volume's samples to
// OUT and prints one JSON line describing the volume: volume N of a stack of
// several, and a tilted or unevenly spaced stack's regular grid, which the
// multi-planar panes and 3D show, rather than its acquired slices. A volume
// the stack does not hold is a misuse (exit status 2). Without PATH the sample
// volume is exported. Nothing usable loaded: a message on standard error,
// exit status 1, and OUT is not written. A failed write of OUT or of the JSON
// line: the reason on standard error, exit status 1, and a half-written OUT
// that is a regular file removed.
class VLExportRawCommand {
public:
    struct Options {
        std::string out;
        std::optional<std::string> data;
        std::optional<std::string> series; // UID or UID:STACK
        size_t volume = 0;                 // of a stack of several, from 0
        std::optional<std::string> path;
    };

    // The arguments after --export-raw; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Inside a QCoreApplication, for the parallel load; the process exit
    // status: 0 exported, 1 nothing usable, OUT or the JSON line not written.
    static int run(const Options &options);
};
