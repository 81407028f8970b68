#pragma once

// Reads a DICOMDIR with DCMTK's DcmDicomDir and lists the files its records
// reference, each with the Study and Series Instance UIDs of the records above
// it.
//
// A referenced file is used only when it lies inside the DICOMDIR's folder
// tree: components "..", "." or empty ones, and paths that resolve (through
// links) outside the folder, are refused and logged. References to files that
// do not exist are logged and skipped. Nothing outside the tree is opened.

#include "VLFoundFile.h"

#include <filesystem>
#include <vector>

class VLDicomDirReader {
public:
    // False when the file is not a readable DICOMDIR (the caller then scans the
    // folder instead); true otherwise, with the usable references appended.
    static bool read(const std::filesystem::path &dicomdir, std::vector<VLFoundFile> &files);

    // The path a Referenced File ID names inside root, or an empty path when it
    // is refused (it would leave the tree) or missing. Logs why.
    static std::filesystem::path resolve(const std::filesystem::path &root, const std::string &fileID);
};
