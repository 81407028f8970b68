#pragma once

// Checks encapsulated (compressed) Pixel Data against the image attributes
// before any decoder runs. Decoders size their output from Rows, Columns,
// Samples per Pixel and Number of Frames, which any file may set at will; a
// tiny file can thus make them allocate gigabytes before they fail. This
// check reads what the compressed data itself declares and refuses a file
// whose data cannot hold the frames its attributes promise.

#include <cstdint>
#include <string>
#include <vector>

class DcmDataset;
class DcmPixelSequence;

class VLEncapsulatedCheck {
public:
    struct Declared {
        uint16_t rows = 0;
        uint16_t columns = 0;
        uint16_t samplesPerPixel = 1;
        uint16_t bitsAllocated = 16;
    };

    // An empty text when the sequence can hold the declared frames, otherwise
    // why not. `xfer` is the transfer syntax UID, `xferName` its name.
    static std::string check(DcmDataset &dataset, DcmPixelSequence &sequence, const std::string &xfer,
                             const std::string &xferName, const Declared &declared);

private:
    static std::string checkFrameCount(DcmDataset &dataset, DcmPixelSequence &sequence);
    static std::string checkFrameHeader(DcmPixelSequence &sequence, bool jpeg2000, const std::string &xferName,
                                        const Declared &declared);
    static std::string checkRleHeader(DcmPixelSequence &sequence, const Declared &declared);
    // The first bytes of the compressed data: up to `limit` bytes of the
    // fragments after the offset table, in order; or only the first fragment.
    static std::vector<uint8_t> leadingBytes(DcmPixelSequence &sequence, size_t limit, bool firstFragmentOnly);
};
