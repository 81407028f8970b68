#pragma once

// Reads a run of bytes from a file, gzip-compressed or not, straight into a
// caller's buffer in large blocks. A NIfTI volume is hundreds of megabytes;
// going through a small stream buffer (as gzread does) costs a copy and many
// calls per megabyte, so the compressed file is read a few megabytes at a time
// and inflated directly into its destination.
//
// A gzip file made of several members (as parallel compressors write) is read
// across them. Only regular files are opened, so a FIFO is refused rather
// than blocking the reading thread.

#include <cstdint>
#include <filesystem>
#include <string>

class VLFileInflate {
public:
    // Fills out with size bytes found offset bytes into the file's
    // (uncompressed) contents. An empty text on success, else why not: the
    // file cannot be opened, is not regular, ends early or is corrupt.
    static std::string read(const std::filesystem::path &path, bool gzip, uint64_t offset, uint8_t *out,
                            uint64_t size);

    // Whether a file is gzip-compressed, by its first two bytes.
    static bool isGzip(const std::filesystem::path &path);
};
