#pragma once

// Writes instances received from an archive into one folder as
// <SOPInstanceUID>.dcm, in the transfer syntax they arrived in. Each file is
// written under a temporary name and renamed when whole, so a final name
// never holds half a file. The name comes from the instance's SOP Instance
// UID only once it is a valid UID; any other instance is refused and counted.
// The counters may be read from another thread while a storage thread writes.

#include "VLResult.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

class DcmDataset;

class VLInstanceWriter {
public:
    explicit VLInstanceWriter(std::filesystem::path dir);

    // Takes the dataset over (deletes it). The bytes written, or why not.
    VLResult<uint64_t> write(DcmDataset *dataset);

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

    std::filesystem::path dir_;
    std::atomic<size_t> files_{0};
    std::atomic<uint64_t> bytes_{0};
    std::atomic<size_t> refused_{0};
    uint64_t limit_ = 0;
    std::atomic<bool> overLimit_{false};
};
