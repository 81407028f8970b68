#pragma once

// What the tests beside the private Orthanc share: the archive's addresses
// from the environment with-orthanc.sh sets, child processes run without a
// shell (curl to upload, vlview for the command line), and small series
// written with DCMTK in the transfer syntax asked for.

#include <dcmtk/dcmdata/dcxfer.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orthanc {

// The variable's value, or nothing outside with-orthanc.sh.
std::optional<std::string> env(const char *name);

struct ProcessResult {
    int status = -1; // exit status, -1 when it did not exit normally
    std::string out; // standard output
};

// Runs argv[0] (looked up in PATH) with the arguments and extra environment
// entries ("NAME=VALUE"); standard error is dropped.
ProcessResult run(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});

// A process started in the background and killed when this goes away.
class Background {
public:
    explicit Background(const std::vector<std::string> &argv);
    ~Background();
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

private:
    int pid_ = -1;
};

struct SeriesFixture {
    std::string patientName;
    std::string studyDate;
    std::string studyUID;
    std::string seriesUID;
    size_t instances = 4;
    E_TransferSyntax xfer = EXS_LittleEndianExplicit; // JPEG-LS and JPEG 2000 are encoded
    uint16_t size = 32;
    std::optional<std::string> firstSOPInstanceUID; // for a broken UID
};

// Writes the series into dir; the files written.
std::vector<std::filesystem::path> writeSeries(const std::filesystem::path &dir, const SeriesFixture &wanted);

// Posts each file to the archive's REST API; false when one is refused.
bool upload(const std::vector<std::filesystem::path> &files);

// The transfer syntax a file was written in, from its meta header.
std::string transferSyntaxOf(const std::filesystem::path &file);

} // namespace orthanc
