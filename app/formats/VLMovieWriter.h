#pragma once

// An H.264 movie in an MP4 file, written frame by frame through FFmpeg's
// libraries (libx264, yuv420p, so every common player shows it). The movie
// is written under a temporary dot name in the target's folder and renamed
// over the target only by finish(): a cancelled or failed movie, or a writer
// dropped before finish(), leaves no file behind and any earlier file of that
// name intact.

#include "VLResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class VLMovieWriter {
public:
    // The byte order of one pixel in the frames handed to addFrame().
    enum class Pixels { rgba, bgra, rgb };

    struct Settings {
        int width = 0;  // even, 2 to 16384
        int height = 0; // even, 2 to 16384
        int fps = 25;   // 1 to 120
        Pixels pixels = Pixels::rgba;
    };

    VLMovieWriter();
    ~VLMovieWriter();
    VLMovieWriter(const VLMovieWriter &) = delete;
    VLMovieWriter &operator=(const VLMovieWriter &) = delete;

    // yuv420p halves the chroma planes, so H.264 needs even sides: the
    // nearest even size at or above n (at least 2).
    static int evenSide(int n);

    // Starts the movie; a failure says why (bad settings, no encoder, a
    // folder that cannot be written).
    VLResult<bool> open(const std::string &path, const Settings &settings);
    // Encodes one frame of width x height pixels, rows stride bytes apart,
    // top row first, in bytes of size bytes (checked against the rows).
    VLResult<bool> addFrame(const uint8_t *pixels, size_t stride, size_t bytes);
    // Flushes the encoder, closes the file and renames it into place. A
    // movie without frames is refused and removed.
    VLResult<bool> finish();
    // Stops and removes the temporary file; nothing is written.
    void cancel();

    // Frames added to the open movie so far.
    int64_t frames() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
