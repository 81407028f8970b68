#pragma once

// Decompresses the gzip and bzip2 payloads of NRRD files straight into the
// caller's buffer, in large blocks, and stops as soon as the buffer is full:
// the rest of the stream (however much a crafted file would expand to) is
// never decompressed. Concatenated streams (gzip members, bzip2 streams) read
// as one, as gzip -d and bzip2 -d read them.

#include "VLNrrdInput.h"

#include <cstdint>
#include <string>

class VLDecompress {
public:
    // Decompresses the stream that starts at start in the input, passes over
    // its first skip bytes and fills out with count bytes. Empty on success,
    // otherwise why not: the stream ends early, is corrupt or cannot be read.
    // gzip also takes a zlib stream, as zlib tells the two apart itself.
    static std::string gzip(const VLNrrdInput &input, uint64_t start, uint64_t skip, uint8_t *out, uint64_t count);
    static std::string bzip2(const VLNrrdInput &input, uint64_t start, uint64_t skip, uint8_t *out, uint64_t count);
};
