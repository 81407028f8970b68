#pragma once

// The bytes a NRRD payload is decoded from: an open regular file (a data
// file, or the header file for attached samples) or bytes already in memory.
// Decoders read it in blocks at offsets they keep themselves, so a payload is
// never held whole beside the samples it decodes to.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class VLRegularFile;

class VLNrrdInput {
public:
    // The file's bytes as its size was when it was checked; the file must
    // outlive this input.
    explicit VLNrrdInput(const VLRegularFile &file);
    explicit VLNrrdInput(std::string_view bytes);

    uint64_t size() const { return size_; }
    // Copies up to count bytes from offset on into out and returns how many:
    // fewer at the end of the input, 0 past it. A failed read counts as the
    // end and is told by error().
    size_t readAt(uint64_t offset, void *out, size_t count) const;
    // Why a read failed, or empty.
    const std::string &error() const { return error_; }

private:
    int fd_ = -1;
    std::string_view bytes_;
    uint64_t size_ = 0;
    mutable std::string error_;
};
