#pragma once

#include "VLMovieFrames.h"

#include <optional>
#include <string>
#include <vector>

// vlview --movie OUT.mp4 (--cine [--plane axial|coronal|sagittal] | --rotate-3d [--preset NAME] [--frames N])
//        [--fps N] [--size WxH] [--series UID[:STACK]] [--data RAW] [PATH]
//
// Loads PATH as the snapshot does (the sample volume without PATH) and writes
// an H.264 MP4 movie of it, drawn offscreen: --cine steps through every slice
// of the 2D view, or with --plane through every stored plane of that
// orientation as --snapshot --plane P --index N draws each; --rotate-3d turns
// the 3D view 360° about the vertical axis in N frames (180 unless --frames
// says, so 2° a frame), with the preset given. --fps sets the rate (25 unless
// said, 1 to 120), --size the frame size (800x600 unless said; an odd side
// is rounded up to even, as yuv420p needs, and the JSON line says so). Prints
// one JSON line: file, frames, width, height, fps, seconds.
//
// For a stack of several volumes (phases, echoes, time points) --cine without
// --plane plays the volumes instead: one frame per volume at the middle
// slice, at the first volume's window.
class VLMovieCommand {
public:
    struct Options {
        std::string out;
        VLMovieFrames::Kind kind = VLMovieFrames::Kind::cine;
        std::optional<VLPlane> plane;
        std::optional<std::string> preset;
        int turnFrames = 180;
        int fps = 25;
        int width = 800;
        int height = 600;
        std::optional<std::string> series; // UID or UID:STACK
        std::optional<std::string> data;
        std::optional<std::string> path;
    };

    // The arguments after --movie; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Inside a QGuiApplication; the process exit status: 0 written, 1 OpenGL
    // 3.3 unavailable, nothing usable loaded, no such view for this volume or
    // the file not written, 2 a movie without frames.
    static int make(const Options &options);
};
