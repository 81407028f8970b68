#pragma once

// Receives the parts of a WADO-RS multipart stream, one DICOM instance each,
// and files them as <dir>/<SOPInstanceUID>.dcm.
//
// A part is written to a temporary file in the same folder and renamed only
// once it is complete and its SOP Instance UID, read back from the file's
// header with DCMTK, is a valid UID. So no file under a final name is ever
// partial, and no name is built from text the archive sent unless that text
// is a UID (digits and dots only): "1.2/../3" is refused, not written.

#include <QTemporaryFile>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class VLWebPartWriter {
public:
    explicit VLWebPartWriter(std::filesystem::path dir);
    ~VLWebPartWriter();
    VLWebPartWriter(const VLWebPartWriter &) = delete;
    VLWebPartWriter &operator=(const VLWebPartWriter &) = delete;

    // Each returns false when the folder cannot be written (see error()).
    bool beginPart();
    bool partData(const char *data, size_t size);
    // Files the finished part, or refuses it (counted in failed()).
    bool endPart();
    // Drops the part in progress (cancel, or a stream that broke off).
    void abandonPart();

    size_t files() const { return files_; }
    size_t bytes() const { return bytes_; }
    size_t failed() const { return failed_; }
    const std::string &error() const { return error_; }

private:
    bool refuse(const char *why);
    static std::string readSopInstanceUid(const std::filesystem::path &file);

    std::filesystem::path dir_;
    std::unique_ptr<QTemporaryFile> part_;
    size_t partBytes_ = 0;
    size_t files_ = 0;
    size_t bytes_ = 0;
    size_t failed_ = 0;
    std::string error_;
};
