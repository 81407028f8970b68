#pragma once

// An open descriptor on a file that was checked to be a regular file.
//
// Every file the model reads comes from a path someone else controls: a FIFO
// or a device named x.dcm or vol.raw would block open() or read() for ever.
// The path is therefore opened without blocking and the *opened descriptor* is
// checked, so a file swapped for a FIFO between listing and reading is caught
// too. Anything but a regular file is refused, with the reason in error().

#include <cstdint>
#include <filesystem>
#include <string>

class VLRegularFile {
public:
    explicit VLRegularFile(const std::filesystem::path &path);
    ~VLRegularFile();
    VLRegularFile(const VLRegularFile &) = delete;
    VLRegularFile &operator=(const VLRegularFile &) = delete;

    // True when the path names a regular file that is open for reading.
    bool good() const { return fd_ >= 0; }
    // Why the file is not open (good() false), for instance "a FIFO, not a regular file".
    const std::string &error() const { return error_; }
    int descriptor() const { return fd_; }
    // The size the descriptor had when it was checked.
    uint64_t size() const { return size_; }

    // A name that opens this very file again, whatever the path names by
    // then: /proc/self/fd/N where the system has it, else the path itself.
    // For libraries that insist on opening a name (DCMTK's loadFile, and its
    // later loads of large element values). Valid while this object lives.
    std::string reopenName() const;

private:
    // Checks the open descriptor; the reason it is refused, or empty.
    std::string check();
    void refuse(std::string reason);

    std::filesystem::path path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string error_;
};
