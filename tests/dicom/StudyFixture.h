#pragma once

// Writes small studies for the scan tests: slices of given series with given
// positions, and DICOMDIRs made with DCMTK's DicomDirInterface.

#include <dcmtk/dcmdata/dctagkey.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct StudySlice {
    std::string name;
    std::string series = "1.2.826.0.1.3680043.2.1125.1.1";
    int instance = 1;
    std::optional<std::array<double, 3>> position = std::nullopt;
    std::string orientation = "1\\0\\0\\0\\1\\0";
    uint16_t rows = 4;
    uint16_t columns = 4;
    std::map<DcmTagKey, std::string> texts = {};

    static constexpr const char *study = "1.2.826.0.1.3680043.2.1125.1";

    void save(const std::filesystem::path &folder) const;
};

// An axial series of count slices "NAMEi" with positions z = first + i * step.
std::vector<StudySlice> axialSeries(const std::string &prefix, const std::string &series, size_t count, double step);

// A DICOMDIR in folder that references the given files (relative, DICOM file IDs
// like "SUB/IM1"); throws std::runtime_error when DCMTK refuses.
void writeDicomDir(const std::filesystem::path &folder, const std::vector<std::string> &files);

// Replaces the Referenced File ID of every record that has the old one.
void replaceReference(const std::filesystem::path &dicomdir, const std::string &from, const std::string &to);
