#pragma once

#include "VLTransferFunction.h"

#include <optional>
#include <string>
#include <vector>

// vlview --render-bench [--size WxH] [--frames N] [--preset NAME] [--blend MODE]
//        [--interactive] [--series UID[:STACK]] [--volume N] [PATH]
//
// Loads PATH the way the viewer does (the sample volume without PATH), opens
// a 3D renderer on it as the 3D viewer would (volume N of a stack of several;
// the regular grid of a tilted or unevenly spaced stack) and draws N frames (30 unless
// said) offscreen at the given size (800x600 unless said), turning 2 degrees
// about y each frame and waiting for each to finish. --interactive draws them
// as frames during a drag are drawn (reduced resolution, coarser step).
// Prints one JSON line: width, height, frames, medianMs, p90Ms, stepMm,
// preset, blend, interactive.
class VLRenderBenchCommand {
public:
    struct Options {
        int width = 800;
        int height = 600;
        int frames = 30;
        std::string preset = "default";
        std::optional<VLBlendMode> blend;
        bool interactive = false;
        std::optional<std::string> series;
        size_t volume = 0; // of a stack of several, from 0
        std::optional<std::string> path;
    };

    // The arguments after --render-bench; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Inside a QGuiApplication; the process exit status: 0 measured, 1 no
    // OpenGL 3.3 or nothing loaded.
    static int measure(const Options &options);

    // The median and the 90th percentile (nearest rank) of frame times.
    static double percentile(std::vector<double> times, double fraction);
};
