#pragma once

// What a DICOM load hands on when it is done.

#include "VLSliceDictionary.h"

#include <cstddef>
#include <memory>

struct VLSeriesLoadResult {
    // Keys "1" to N, ready to be joined; nullptr when no slice survived, in
    // which case the current volume must stay as it is.
    std::shared_ptr<VLSliceDictionary> dictionary;
    size_t files = 0;   // files in the list
    size_t slices = 0;  // slices in the dictionary
    size_t skipped = 0; // files left out, each with its log line
    double seconds = 0; // from the start of the load to this result
    bool outOfMemory = false; // memory ran out: the load was dropped

    bool usable() const { return dictionary != nullptr; }
};
