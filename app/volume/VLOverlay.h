#pragma once

// Something drawn over a stack that is not itself an image to read: a label
// map (an integer NIfTI or NRRD volume), a DICOM Segmentation or an RT
// Structure Set, placed by patient coordinates.

#include "VLContourSet.h"
#include "VLLabelVolume.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct VLOverlay {
    std::filesystem::path path;
    std::string modality; // "SEG", "RTSTRUCT", or "LABELS" for a label map
    std::string name;     // Series Description, Structure Set Label, or the file name
    std::string referencedSeriesUID; // empty when the object names none
    std::string frameOfReferenceUID; // likewise
    // Label maps and SEG: one volume, or several where segments overlap
    // (every voxel of every segment stays; no segment is cut by another).
    std::vector<std::shared_ptr<const VLLabelVolume>> labels;
    // RTSTRUCT.
    std::shared_ptr<const VLContourSet> contours;
};
