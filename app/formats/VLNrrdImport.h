#pragma once

// NRRD import without the dialogs: a header file and a raw data file become an
// NRRDfmt record carrying its samples.
//
// A header that cannot describe a volume (see VLNrrdHeaderReader::problem), a
// missing data file or one shorter than width × height × depth × 2 bytes is
// refused with one log line, so the current volume stays. A longer data file
// is accepted: only the bytes the volume needs are read from it.
//
// Reads are bounded by what a volume can use, whatever the files hold: the
// header is the text before its first blank line and at most 1 MiB (samples
// attached after the blank line are never read), and the data file gives
// width × height × depth × 2 bytes however large it is. Only regular files
// are opened, so a FIFO in place of either file is refused instead of
// blocking the reading thread.

#include "NRRDfmt.h"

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
    // data; false (one log line, record unchanged) when no file was chosen, it
    // cannot be read or it is too short.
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
