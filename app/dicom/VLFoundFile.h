#pragma once

// A file the finder chose for the header scan, with the study and series a
// DICOMDIR gave it (empty when it was found by scanning a folder).

#include <filesystem>
#include <string>

struct VLFoundFile {
    std::filesystem::path path;
    std::string studyUID;
    std::string seriesUID;
};
