#pragma once

// The text encodings of NRRD payloads: ascii (numbers separated by white
// space or commas) and hex (two hex digits a byte, white space anywhere
// between them). Both read the input in blocks and stop once the samples are
// complete; anything after them is not looked at.

#include "VLNrrdInput.h"
#include "VLSampleType.h"

#include <cstdint>
#include <string>

class VLNrrdText {
public:
    // Fills out with count samples of the type, in host byte order, from the
    // numbers written from start on. Integer types take the nearest value in
    // their range. Empty on success, otherwise why not.
    static std::string ascii(const VLNrrdInput &input, uint64_t start, VLSampleType type, uint8_t *out,
                             uint64_t count);
    // Fills out with count bytes from the hex digits written from start on.
    static std::string hex(const VLNrrdInput &input, uint64_t start, uint8_t *out, uint64_t count);
};
