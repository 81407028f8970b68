#pragma once

// A DICOM file's data set in the DICOM JSON model, as one line: the keys and
// values DCMTK's JSON writer gives (what dcm2json prints for the same file,
// without the file meta information), except bulk data. Pixel Data (and its
// float and double forms) and any other value longer than bulkThreshold are
// written with their "vr" only: no "Value", no "InlineBinary". They are not
// even read from the file, so a dump of a large study touches little more
// than its headers.

#include "VLResult.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

class DcmItem;

class VLJsonDump {
public:
    static constexpr uint32_t bulkThreshold = 64 * 1024;

    // The file's data set as one JSON object (no line terminator), or why not.
    static VLResult<std::string> dumpFile(const std::filesystem::path &path);
    // An item or data set as one JSON object; false when DCMTK refused a value.
    static bool writeObject(std::ostream &out, DcmItem &item);
};
