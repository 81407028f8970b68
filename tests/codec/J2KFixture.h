#pragma once

// JPEG 2000 fixtures for the codec tests, the fuzzer seeds and the slice
// reader tests: codestreams encoded in memory with OpenJPEG's encoder and
// DICOM encapsulation of them with DCMTK. Everything is made at run time;
// failures throw std::runtime_error.

#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmdata/dctagkey.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DcmDataset;
class DcmItem;
class DcmPixelSequence;
struct DicomFixture;

namespace j2k {

using Bytes = std::vector<uint8_t>;

// An image to encode: one plane per component, each width x height samples
// row by row, all with the same precision and signedness.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t precision = 8;
    bool isSigned = false;
    std::vector<std::vector<int32_t>> planes;

    // Broken geometry on purpose: the image area starts at (originX, originY)
    // of the reference grid, so it ends at origin + size; components after
    // the first are subsampled by this factor in both directions.
    uint32_t originX = 0;
    uint32_t originY = 0;
    uint32_t subsampling = 1;

    // Size of component c's plane: the first component covers the image
    // area, later ones are subsampled.
    uint32_t componentWidth(size_t c) const;
    uint32_t componentHeight(size_t c) const;

    // A plane of the given size filled with f(x, y).
    template <typename F>
    static std::vector<int32_t> plane(uint32_t width, uint32_t height, F f)
    {
        std::vector<int32_t> samples(static_cast<size_t>(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                samples[static_cast<size_t>(y) * width + x] = f(x, y);
        return samples;
    }
};

enum class Wrapping { Codestream, JP2 };

// Lossless (reversible 5/3) encoding of the image.
Bytes encode(const Image &image, Wrapping wrapping = Wrapping::Codestream);

// A 512 x 512 16-bit unsigned CT-like test image (a phantom with a little
// deterministic noise), as one plane.
Image ctLikeImage(uint32_t width = 512, uint32_t height = 512, uint32_t seed = 1);

// The items of an encapsulated pixel sequence: item 0 is the basic offset
// table (raw bytes, empty for an empty table), then the fragments.
struct PixelItems {
    Bytes offsetTable;
    std::vector<Bytes> fragments;
};

// Splits every frame into `fragmentsPerFrame` fragments of even length (the
// last padded with a zero byte when odd) and, if asked, fills the offset table.
PixelItems encapsulate(const std::vector<Bytes> &frames, size_t fragmentsPerFrame = 1,
                       bool fillOffsetTable = false);

// Little-endian bytes of an offset table with the given entries.
Bytes offsetTableBytes(const std::vector<uint32_t> &offsets);

// A new pixel sequence holding the items; the caller owns it. Every item
// keeps the exact length of its bytes, odd lengths included.
DcmPixelSequence *makePixelSequence(const PixelItems &items);

// Inserts Pixel Data with the items as its original, encapsulated representation.
void putPixelItems(DcmItem &item, const PixelItems &items, E_TransferSyntax xfer = EXS_JPEG2000LosslessOnly);

// Image attributes of a test dataset; each can be left out.
struct Header {
    uint16_t rows = 0;
    uint16_t columns = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsAllocated = 16;
    uint16_t bitsStored = 16;
    uint16_t highBit = 15;
    uint16_t pixelRepresentation = 0;
    std::string photometric = "MONOCHROME2";
    std::string sopClassUID = "1.2.840.10008.5.1.4.1.1.7";
    std::optional<uint16_t> planarConfiguration;
    std::optional<std::string> numberOfFrames;
    std::set<DcmTagKey> omit;

    // Header for an image: size, components, precision and signedness from it.
    static Header of(const Image &image);

    // Writes the attributes (and a fresh SOP Instance UID) into the item.
    void fill(DcmItem &item) const;
};

// Builds a dataset with the header and the frames' codestreams as Pixel Data.
void fillDataset(DcmItem &item, const Header &header, const std::vector<Bytes> &frames,
                 size_t fragmentsPerFrame = 1, bool fillOffsetTable = false,
                 E_TransferSyntax xfer = EXS_JPEG2000LosslessOnly);

// Writes a complete single-frame JPEG 2000 lossless DICOM file (transfer
// syntax 1.2.840.10008.1.2.4.90, MONOCHROME2, 16 bits allocated and stored)
// with the given samples, row by row; `isSigned` selects Pixel
// Representation 1 and two's-complement samples.
void writeJ2KLosslessFile(const std::filesystem::path &path, uint16_t rows, uint16_t columns,
                          const std::vector<uint16_t> &samples, bool isSigned);

// The fixture's stored samples as an image of the stored width (16 or 8
// bits), one plane per sample of a pixel.
Image imageOf(const DicomFixture &fixture);

// Writes the fixture's image as a JPEG 2000 lossless file: every attribute of
// the fixture as it would be written uncompressed, its samples (words or
// bytes, interleaved for three samples per pixel) encoded as one frame.
void saveAsJ2K(const DicomFixture &fixture, const std::filesystem::path &path,
               Wrapping wrapping = Wrapping::Codestream);

} // namespace j2k
