#pragma once

// A file that appears whole or not at all: written to a temporary file in the
// target's folder (so the rename stays on one file system), flushed to disc
// and renamed over the target only when every byte is in. A writer that fails
// or is dropped before commit() removes its temporary file, so a reader never
// sees a half-written result, and a previous file of that name stays intact.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class VLAtomicFile {
public:
    explicit VLAtomicFile(std::filesystem::path target);
    ~VLAtomicFile();
    VLAtomicFile(const VLAtomicFile &) = delete;
    VLAtomicFile &operator=(const VLAtomicFile &) = delete;

    // Empty when the temporary file is open, else why it could not be made.
    const std::string &problem() const { return problem_; }

    // Appends bytes; false (problem() says why) on failure, after which
    // every call fails and nothing is committed.
    bool write(const void *bytes, size_t size);
    // Flushes, closes and renames into place; false (problem() says why) on
    // failure, the temporary file removed.
    bool commit();

    // A fresh file beside target under a dot name, open for writing, with the
    // mode a plain create would give it; name is its path. -1 (problem says
    // why) when the folder cannot take a file.
    static int openTemporary(const std::filesystem::path &target, std::string &name, std::string &problem);

private:
    void abandon(const std::string &why);

    std::filesystem::path target_;
    std::string temporary_;
    int fd_ = -1;
    std::string problem_;
};
