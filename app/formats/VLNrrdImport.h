#pragma once

// NRRD import without the dialogs: a header file and its samples become an
// NRRDfmt record carrying the volume's 16-bit samples and their value map.
//
// The samples come from the data file chosen by the caller, else the one the
// header names, else (for a .nrrd file) those attached to the header file
// after its blank line. A .nhdr header is always detached.
//
// A header that cannot describe a volume (see VLNrrdHeaderReader::problem), a
// missing data file or samples that cannot be decoded in full (see
// VLNrrdPayload) are refused with one log line, so the current volume stays.
// A longer data file is accepted: only the bytes the volume needs are read.
//
// Reads are bounded by what a volume can use, whatever the files hold: the
// header is the text before its first blank line and at most 1 MiB, and the
// samples are read in blocks and decoded no further than the volume needs.
// Only regular files are opened, so a FIFO in place of either file is refused
// instead of blocking the reading thread.

#include "NRRDfmt.h"
#include "VLResult.h"

#include <filesystem>
#include <optional>
#include <string_view>

class VLNrrdImport {
public:
    // The most header text read before its blank line.
    static constexpr uint64_t maxHeaderBytes = uint64_t{1} << 20;

    // Reads and checks the header; nothing (one log line) when it is refused.
    static std::optional<NRRDfmt> readHeader(const std::filesystem::path &header);
    // The same for a header file's bytes already in memory; header names the
    // file in the log line.
    static std::optional<NRRDfmt> readHeaderBytes(std::string_view bytes, const std::filesystem::path &header);

    // Reads the samples the volume needs from the data file into the record's
    // data and value map; false (one log line, record unchanged) when no file
    // was chosen, it cannot be read or its samples cannot be decoded.
    static bool readData(NRRDfmt &record, const std::optional<std::filesystem::path> &dataFile);
    // The same for the samples attached to the header file itself.
    static bool readAttached(NRRDfmt &record, const std::filesystem::path &header);
    // Whether a data file must be chosen for the header: it names none and
    // has no samples attached.
    static bool needsDataFile(const NRRDfmt &record);

    // The data file named by the header's "data file" line, relative to the
    // header's folder; nothing when the header names none.
    static std::optional<std::filesystem::path> dataFileNamedBy(const NRRDfmt &record,
                                                                const std::filesystem::path &header);

    // Whether the path names a NRRD header: the extension nrrd, nhdr, NRRD or
    // NHDR.
    static bool isHeaderFile(const std::filesystem::path &path);
    // Header and data in one step: the data file is the one given, or else the
    // one the header names, or else the samples attached to the header.
    static std::optional<NRRDfmt> import(const std::filesystem::path &header,
                                         const std::optional<std::filesystem::path> &dataFile);
    // The same, with the reason (as logged) when the volume is refused.
    static VLResult<NRRDfmt> load(const std::filesystem::path &header,
                                  const std::optional<std::filesystem::path> &dataFile);
};
