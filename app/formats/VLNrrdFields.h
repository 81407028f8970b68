#pragma once

// The words NRRD headers use for sample types, encodings and spaces, with the
// aliases teem and the tools built on it (3D Slicer, unu, dcm2niix) write.
// Matching ignores case, as teem's does.

#include "VLSampleType.h"

#include <optional>
#include <string_view>

enum class VLNrrdEncoding { raw, gzip, bzip2, ascii, hex };

// How a header's "space" relates to the LPS a volume keeps.
enum class VLNrrdSpace { lps, ras, asGiven };

class VLNrrdFields {
public:
    // "unsigned short", "uint16_t", "float", ...; nothing for a type this
    // viewer does not read (64-bit integers, "block", a misspelling).
    static std::optional<VLSampleType> sampleType(std::string_view name);
    // "raw", "gzip"/"gz", "bzip2"/"bz2", "ascii"/"text"/"txt", "hex".
    static std::optional<VLNrrdEncoding> encoding(std::string_view name);
    // "LPS"/"left-posterior-superior", "RAS"/"right-anterior-superior", and
    // "scanner-xyz"/"3D-right-handed", whose directions are taken as given.
    static std::optional<VLNrrdSpace> space(std::string_view name);
    // "big" true, "little" false.
    static std::optional<bool> bigEndian(std::string_view name);
};
