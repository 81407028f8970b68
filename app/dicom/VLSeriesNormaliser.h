#pragma once

// Makes a loaded slice dictionary joinable: keys "1" to N, every slice of the
// same size and kind as the first.
//
// Series whose keys are not exactly the texts "1" to N (gaps, another start,
// padded texts such as "07", non-numeric texts) are ordered by numeric instance
// number, ties and records without a numeric one after them in file-list
// order, and then renumbered. Slices whose width, height, pixel kind (colour
// or grey) or pixel byte length differ from the first slice are left out with
// one log line each; the keys of the rest are closed up. One line says when
// the series was renumbered.

#include "VLSliceDictionary.h"

#include <cstdint>
#include <optional>
#include <string_view>

class VLSeriesNormaliser {
public:
    struct Outcome {
        bool renumbered = false;
        size_t leftOut = 0;
    };

    static Outcome normalise(VLSliceDictionary &dictionary);

    // The instance-number text as an integer: optional blanks around an
    // optional sign and decimal digits; nothing for any other text.
    static std::optional<int64_t> numericInstanceNumber(std::string_view text);

    // True when the keys are exactly the decimal texts of 1 to the entry count.
    static bool hasKeysOneToN(const VLSliceDictionary::Entries &entries);
};
