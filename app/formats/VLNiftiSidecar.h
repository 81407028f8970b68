#pragma once

// The JSON file written beside a NIfTI export, with the acquisition details
// the NIfTI header has no room for, under the key names and units that
// dcm2niix's sidecars use (RepetitionTime and EchoTime in seconds, where
// DICOM gives milliseconds), so tools made for those read these too.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct VLNiftiSidecar {
    std::optional<std::string> modality;
    std::optional<std::string> manufacturer;
    std::optional<std::string> seriesDescription;
    std::optional<double> sliceThickness;  // mm
    std::optional<double> repetitionTime;  // s
    std::optional<double> echoTime;        // s
    std::optional<double> windowCenter;
    std::optional<double> windowWidth;
    // A 4D file of echoes: each volume's echo time, s, written as EchoTime in
    // place of the first file's one value (BIDS keeps times in seconds).
    std::vector<double> echoTimes;
    // A 4D file of cardiac phases: each volume's trigger time, s.
    std::vector<double> triggerTimes;

    // The attributes of a DICOM file (the series' first); nothing is set for
    // an attribute the file lacks or that is not a finite number.
    static VLNiftiSidecar fromDicom(const std::filesystem::path &file);

    // The JSON object, keys in a fixed order, one per line.
    std::string json() const;

    // The sidecar's name for an image: OUT.nii or OUT.nii.gz gives OUT.json.
    static std::filesystem::path pathFor(const std::filesystem::path &image);

    // Writes json() to path atomically; an empty text on success, else why not.
    std::string write(const std::filesystem::path &path) const;
};
