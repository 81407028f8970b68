#pragma once

// Which files a DICOM load reads, from the file or folder the user chose.
//
// A folder is searched recursively and every file whose name ends in exactly
// ".dcm" (lower case) is kept, in the order the file system lists them
// (std::filesystem::recursive_directory_iterator order, which is the
// directory's own order, not sorted). Links to folders are not followed.
// Entries whose type cannot be read, and folders, are skipped silently; each
// kept file is logged with its path relative to the chosen folder. A chosen
// file is the list when it has that extension. Paths are used as the file
// system gives them, so names with blanks, '%', '#' or non-ASCII bytes load
// like any other.

#include <filesystem>
#include <vector>

class VLSeriesFileList {
public:
    static std::vector<std::filesystem::path> collect(const std::filesystem::path &chosen);

    // True when the text after the last full stop of the last path component
    // is exactly "dcm".
    static bool hasDicomExtension(const std::filesystem::path &path);
};
