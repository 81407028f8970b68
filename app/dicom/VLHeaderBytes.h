#pragma once

// The leading bytes of one open file, read on demand for the quick header
// reader (see VLQuickHeader): one read covers the header of a typical file,
// and a header that runs further is read on in growing steps, never past a
// bound. Reads go through pread, so the descriptor's position is left alone
// for whoever reads the file next.

#include <cstdint>
#include <memory>

class VLHeaderBytes {
public:
    // A typical single-frame header, meta group included, fits in one read of this.
    static constexpr uint64_t firstRead = 16 * 1024;
    // Headers that need more are left to the full parser.
    static constexpr uint64_t largestRead = 4 * 1024 * 1024;

    VLHeaderBytes(int descriptor, uint64_t fileSize);

    // The bytes [offset, offset + length), reading more of the file when
    // needed; nullptr when they lie past the end of the file or the bound, or
    // the file cannot be read.
    const uint8_t *at(uint64_t offset, uint64_t length);

    uint64_t fileSize() const { return fileSize_; }

private:
    bool readUpTo(uint64_t end);

    int descriptor_;
    uint64_t fileSize_;
    std::unique_ptr<uint8_t[]> bytes_;
    uint64_t held_ = 0;
    bool failed_ = false;
};
