#pragma once

// Native pixel data copied from file to file by the kernel.
//
// In nearly every image file the pixel data is the last element, and in a
// little-endian transfer syntax its bytes (element header and value) are the
// same in a copy written in that syntax. Such a copy is made by writing the
// cleaned dataset without its pixel data and appending the source's last
// bytes with copy_file_range: the samples never pass through user memory,
// which is what makes a de-identified copy nearly as fast as cp. Files where
// this does not hold exactly (encapsulated, big-endian or deflated, pixel
// data not last, a header that does not match) are left to the toolkit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class DcmFileFormat;

class VLPixelDataTail {
public:
    // Where the pixel data element (header and value) lies in source, when
    // it can be appended as it is to a copy of file written in the
    // transfer syntax file was read in; file must be read from source and
    // already cleaned, so that nothing follows the pixel data.
    static std::optional<VLPixelDataTail> find(DcmFileFormat &file, const std::filesystem::path &source);

    // Appends the element to target; an empty string on success, else why.
    std::string appendTo(const std::filesystem::path &source, const std::filesystem::path &target) const;

    uint64_t offset = 0;
    uint64_t length = 0;
};
