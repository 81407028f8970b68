#pragma once

// NRRD import without the dialogs: a header file and a raw data file become an
// NRRDfmt record carrying its samples.
//
// A header that cannot describe a volume (see VLNrrdHeaderReader::problem), a
// missing data file or one shorter than width × height × depth × 2 bytes is
// refused with one log line, so the current volume stays. A longer data file
// is accepted: only the bytes the volume needs are ever read from the buffer.

#include "NRRDfmt.h"

#include <filesystem>
#include <optional>

class VLNrrdImport {
public:
    // Reads and checks the header; nothing (one log line) when it is refused.
    static std::optional<NRRDfmt> readHeader(const std::filesystem::path &header);

    // Reads the data file whole into the record's data; false (one log line,
    // record unchanged) when no file was chosen, it cannot be read or it is
    // too short.
    static bool readData(NRRDfmt &record, const std::optional<std::filesystem::path> &dataFile);

    // The data file named by the header's "data file" line, relative to the
    // header's folder; nothing when the header names none.
    static std::optional<std::filesystem::path> dataFileNamedBy(const NRRDfmt &record,
                                                                const std::filesystem::path &header);

    // Whether the path names a NRRD header: the extension nrrd or NRRD.
    static bool isHeaderFile(const std::filesystem::path &path);
    // Header and data in one step: the data file is the one given, or else the
    // one the header names.
    static std::optional<NRRDfmt> import(const std::filesystem::path &header,
                                         const std::optional<std::filesystem::path> &dataFile);
};
