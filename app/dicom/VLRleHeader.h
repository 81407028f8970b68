#pragma once

// Checks the 64-byte header of an RLE frame against the frame the image
// attributes declare, before the decoder allocates that frame.
//
// The header holds the number of segments (one per byte of a sample, per
// sample of a pixel) and each segment's start. A segment has to expand to one
// byte per pixel; its best case is a replicate run, which turns 2 bytes into
// 128, so a segment expands to at most 64 times its length. A frame whose
// segments are too short for that is refused here, not after allocating.

#include <cstddef>
#include <cstdint>
#include <string>

class VLRleHeader {
public:
    static constexpr size_t headerBytes = 64;

    // An empty text when a frame of `frameLength` bytes, starting with
    // `header` (its first headerBytes bytes, or all of a shorter frame), can
    // hold `segments` segments of `pixels` bytes each; otherwise why not.
    static std::string check(const uint8_t *header, uint64_t frameLength, uint32_t segments, uint64_t pixels);

private:
    static constexpr uint64_t bestExpansion = 64;
    static constexpr uint32_t maxSegments = 15;
};
