#pragma once

// Files instances retrieved from an archive into one folder as
// <SOPInstanceUID>.dcm, whichever way they arrive: as a dataset (DICOM
// storage during a C-GET or C-MOVE, kept in the transfer syntax it came in)
// or as the bytes of a file (a part of a DICOMweb multipart stream).
//
// Each instance is written under a temporary name in the folder and renamed
// when whole, so a final name never holds half a file, and the rename stays
// on one file system. The name comes from the instance's SOP Instance UID
// only once it is a valid UID (digits and dots: "1.2/../3" is refused, not
// written); any other instance is refused and counted. Temporary names carry
// the process id and a serial shared by every writer in the process, so two
// retrieves into one folder never collide, and removeTemporaries() clears what
// another process left without touching a retrieve running here. The counters
// may be read from another thread while a storage thread writes.

#include "VLResult.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class DcmDataset;

class VLInstanceWriter {
public:
    explicit VLInstanceWriter(std::filesystem::path dir);
    ~VLInstanceWriter();
    VLInstanceWriter(const VLInstanceWriter &) = delete;
    VLInstanceWriter &operator=(const VLInstanceWriter &) = delete;

    // Takes the dataset over (deletes it). The bytes written, or why not.
    VLResult<uint64_t> write(DcmDataset *dataset);

    // An instance streamed as a file's bytes. Each returns false when the
    // folder cannot be written (see error()), which ends the stream; a part
    // that is not an instance with a valid UID is refused and counted, and
    // the stream goes on.
    bool beginPart();
    bool partData(const char *data, size_t size);
    bool endPart();
    // Drops the part in progress (cancel, or a stream that broke off).
    void abandonPart();
    const std::string &error() const { return error_; }

    // Removes temporary files that a process stopped mid-write left in the folder.
    static void removeTemporaries(const std::filesystem::path &dir);

    // Instances that would take the folder's new bytes past the limit are
    // refused (0: no limit), and the retrieve is then stopped by its caller.
    void setByteLimit(uint64_t limit) { limit_ = limit; }
    bool overLimit() const { return overLimit_; }

    size_t files() const { return files_; }
    uint64_t bytes() const { return bytes_; }
    size_t refused() const { return refused_; }

private:
    VLResult<uint64_t> writeValid(DcmDataset *dataset, const std::string &uid);
    std::filesystem::path nextTemporary() const;
    VLResult<uint64_t> fileAs(const std::filesystem::path &temporary, const std::string &uid);
    bool refusePart(const char *why);
    bool cannotWrite(const std::string &why);

    std::filesystem::path dir_;
    std::atomic<size_t> files_{0};
    std::atomic<uint64_t> bytes_{0};
    std::atomic<size_t> refused_{0};
    uint64_t limit_ = 0;
    std::atomic<bool> overLimit_{false};
    std::FILE *part_ = nullptr;
    std::filesystem::path partPath_;
    std::string error_;
};
