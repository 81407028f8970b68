#pragma once

#include <string>

// Makes DCMTK's decoders available to the slice reader. Each decoder family is
// registered once per process by the first file that needs it, also when many
// loads start at once, and is never removed while the process runs: another
// thread may be decoding with it at any moment.
class VLDecoderRegistry {
public:
    // Registers the decoder family for the transfer syntax UID, if there is one.
    // Returns false when the syntax needs no decompression or none is available.
    static bool prepareFor(const std::string &xfer);
};
