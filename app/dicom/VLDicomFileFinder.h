#pragma once

// Which files of a chosen path are DICOM, before any of them is parsed.
//
// A file is taken when its name ends in ".dcm" (lower case, as for a series
// folder) or, whatever its name, when the four bytes at offset 128 are "DICM".
// Only those 132 bytes are read, so a folder of thousands of other files is
// passed quickly and none of them reaches the DICOM parser. Hidden files and
// folders (names starting with '.') are skipped; links to folders are not
// followed.
//
// A DICOMDIR, chosen directly or lying at the top of the chosen folder, lists
// the files instead; when it cannot be read, or names no usable file, the
// folder is scanned as if it were absent. The list is sorted by path, so a
// scan does not depend on the order the file system lists entries in.

#include "VLFoundFile.h"

#include <filesystem>
#include <vector>

class VLDicomFileFinder {
public:
    static constexpr size_t magicOffset = 128;

    static std::vector<VLFoundFile> find(const std::filesystem::path &chosen);

    static bool hasDicomExtension(const std::filesystem::path &path);
    // Reads at most 132 bytes.
    static bool hasDicomMagic(const std::filesystem::path &path);
    static bool isHidden(const std::filesystem::path &path);
    static bool isDicomDir(const std::filesystem::path &path);

private:
    static std::vector<VLFoundFile> scanFolder(const std::filesystem::path &folder);
    static std::vector<VLFoundFile> fromDicomDir(const std::filesystem::path &dicomdir);
};
