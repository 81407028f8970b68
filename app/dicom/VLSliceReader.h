#pragma once

// Reads one file of a DICOM load into the slice dictionary.
//
// A file that yields no slice record, a record without pixels and a record
// without an instance-number text are left out with one log line each; the
// load goes on with the other files.

#include "VLSliceDictionary.h"

#include <filesystem>
#include <optional>
#include <string>

class VLSliceReader {
public:
    enum class Outcome { Filed, NoRecord, NoPixels, NoInstanceNumber, LeftOutDuplicate };

    // Files the file's record under its instance-number text, or under key when
    // one is given (a load of a single file files it under "1").
    static Outcome readInto(VLSliceDictionary &dictionary, const std::filesystem::path &file, size_t fileIndex,
                            const std::optional<std::string> &key = std::nullopt);
};
