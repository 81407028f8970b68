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
    // Whether decoded colour frames keep the layout Planar Configuration
    // states. DCMTK's JPEG decoder is registered to hand back colour pixel by
    // pixel whatever the attribute says; the other decoders keep it.
    static bool keepsPlanarConfiguration(const std::string &xfer);
};
