#pragma once

// Writes small DICOM series for the loading tests: every slice's samples hold
// one value, so a joined volume shows which slice went where.

#include <dcmtk/dcmdata/dctagkey.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct SliceFile {
    std::string name;                        // file name inside the folder, may contain sub-folders
    std::optional<std::string> instance;     // Instance Number text; nothing leaves it out
    uint16_t rows = 4;
    uint16_t columns = 4;
    uint16_t value = 0;                      // every sample
    std::string photometric = "MONOCHROME2"; // "RGB" writes colour samples
    std::map<DcmTagKey, std::string> texts = {}; // further attributes (spacing, window ...)

    void save(const std::filesystem::path &folder) const;
};

// count slices "sliceNNN.dcm" with instance numbers 1 … count, slice i holding
// the value i; returns their paths in that order.
std::vector<std::filesystem::path> writeSeries(const std::filesystem::path &folder, size_t count, uint16_t rows = 4,
                                               uint16_t columns = 4);

// The samples of a volume buffer as 16-bit words.
std::vector<uint16_t> wordsOf(const void *bytes, size_t size);
