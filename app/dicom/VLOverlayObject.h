#pragma once

// A segmentation (SEG) or structure set (RTSTRUCT) found among a path's
// files: not an image to read, but something drawn over the series it
// references. The header scan lists these beside the stacks, with what a
// browser and `--series` show of them; the object itself is read only when
// it is opened.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct VLOverlayObject {
    std::filesystem::path path;
    std::string modality; // "SEG" or "RTSTRUCT"
    std::string studyUID;
    std::string seriesUID;
    std::string sopUID;
    // The series it was made on (Referenced Series Sequence, or for a
    // structure set Referenced Frame of Reference → RT Referenced Study →
    // RT Referenced Series); empty when it names none.
    std::string referencedSeriesUID;
    std::string frameOfReferenceUID;
    // Segments (Segment Sequence) or regions of interest (Structure Set ROI Sequence).
    uint64_t segments = 0;
    std::optional<int64_t> seriesNumber;
    // Free texts: nothing when absent or not UTF-8.
    std::optional<std::string> description; // Series Description, else Structure Set Label
    std::optional<std::string> patientName;
    std::optional<std::string> patientID;
    std::optional<std::string> studyDate;
    std::optional<std::string> studyTime;
    std::optional<std::string> studyDescription;

    bool operator==(const VLOverlayObject &) const = default;
};
