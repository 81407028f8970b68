#pragma once

// Writes small Siemens mosaics for tests: an image typed MOSAIC whose tiles
// each hold one value (tile t holds 100 (t + 1) plus its pixel's place in
// the tile), the number of images under the "SIEMENS MR HEADER" creator, and
// a CSA image header written byte by byte.

#include "DicomFixture.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The bytes of a CSA header of the second layout ("SV10") holding the given
// elements, each with its item values.
std::vector<uint8_t> csaHeaderBytes(const std::vector<std::pair<std::string, std::vector<std::string>>> &elements);

struct MosaicFixture {
    uint16_t tiles = 4;      // images in the mosaic as written to (0019,xx0A)
    uint16_t side = 2;       // tiles per side
    uint16_t tileRows = 4;
    uint16_t tileColumns = 4;
    // What (0019,xx0A) holds when not tiles.
    std::optional<uint16_t> statedImages;
    bool leaveOutImages = false;
    // The private block the "SIEMENS MR HEADER" creator reserves (0 leaves it
    // out); another creator's block 0x10 before it holds a decoy (xx0A) of 99.
    uint16_t mrBlock = 0x11;
    // The CSA image header's bytes; empty leaves the header out.
    std::vector<uint8_t> csa = csaHeaderBytes({{"EchoLinePosition", {"32"}},
                                               {"SliceNormalVector", {"0.0", "0.0", "-1.0"}},
                                               {"MosaicRefAcqTimes", {"0", "", "52.5"}}});
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    std::string instance = "1";
    std::array<double, 3> position{-10.0, -20.0, 30.0};
    // Further attributes, replacing the fixture's (orientation, spacings, UIDs ...).
    std::map<DcmTagKey, std::string> texts;
    std::set<DcmTagKey> omit;

    // The sample at (row, column) of tile t.
    static uint16_t value(size_t tile, size_t row, size_t column, size_t tileColumns);

    void save(const std::filesystem::path &path) const;
};
