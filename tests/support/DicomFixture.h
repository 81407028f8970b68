#pragma once

// Writes small DICOM files for tests with DCMTK. Every attribute can be set,
// replaced or left out, so one fixture serves the normal cases and the broken
// ones.

#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmdata/dctagkey.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DcmDataset;

struct DicomFixture {
    uint16_t rows = 2;
    uint16_t columns = 2;
    uint16_t bitsAllocated = 16;
    uint16_t bitsStored = 16;
    uint16_t highBit = 15;
    uint16_t pixelRepresentation = 0;
    uint16_t samplesPerPixel = 1;
    std::string photometric = "MONOCHROME2";
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;

    // Stored samples: words for Bits Allocated 16 (written as OW), bytes otherwise (OB).
    std::vector<uint16_t> words;
    std::vector<uint8_t> bytes;

    // Further text attributes (patient, window, rescale, spacing ...), raw value bytes.
    std::map<DcmTagKey, std::string> texts;
    // Attributes to leave out, including the image attributes above and Pixel Data.
    std::set<DcmTagKey> omit;

    // Fills a dataset with everything above.
    void fill(DcmDataset &dataset) const;
    // Writes a DICOM file with meta header; throws std::runtime_error on failure.
    void save(const std::filesystem::path &path) const;

    // A CT-like 16-bit fixture of the given size with samples 0, 1, 2, ...
    static DicomFixture ramp(uint16_t rows, uint16_t columns);
    // An 8-bit RGB fixture of the given size, interleaved, with no samples yet.
    static DicomFixture rgb(uint16_t rows, uint16_t columns);
};
