#pragma once

// Reads the image size a compressed frame declares in its own header, from
// the first bytes of the frame: the start-of-frame marker of JPEG (any
// process) and of JPEG-LS, or the image-and-tile-size marker of JPEG 2000,
// in a bare codestream or inside a JP2 file's contiguous-codestream box.
//
// The slice reader compares this size with Rows, Columns and Samples per
// Pixel before any decoder allocates an output of the declared size: those
// numbers are free for any file to choose, the frame header is what the
// compressed data really holds.

#include <cstddef>
#include <cstdint>
#include <optional>

struct VLFrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0;

    bool operator==(const VLFrameSize &) const = default;
};

class VLFrameHeader {
public:
    // The size from a JPEG or JPEG-LS frame header; nothing when the bytes end
    // before one, or the markers before it are malformed.
    static std::optional<VLFrameSize> readJpeg(const uint8_t *bytes, size_t length);
    // The size from a JPEG 2000 codestream or JP2 file; nothing likewise.
    static std::optional<VLFrameSize> readJpeg2000(const uint8_t *bytes, size_t length);
    // The wavelet decomposition levels of a bare JPEG 2000 (or HTJ2K)
    // codestream's default coding style: how many times a decode may halve
    // the picture. Nothing when the main header holds no COD segment.
    static std::optional<uint32_t> readJpeg2000Levels(const uint8_t *bytes, size_t length);

private:
    static std::optional<VLFrameSize> readCodestream(const uint8_t *bytes, size_t length);
    static std::optional<VLFrameSize> readJp2Boxes(const uint8_t *bytes, size_t length);
};
