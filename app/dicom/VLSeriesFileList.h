#pragma once

// Which files a DICOM load reads, from the file or folder the user chose.
//
// A folder is searched recursively and every file whose name ends in exactly
// ".dcm" (lower case) is kept, in the order the file system lists them (depth
// first, each folder in its own order, not sorted, as
// std::filesystem::recursive_directory_iterator lists them). Links to folders
// are not followed. Entries whose type cannot be read, and folders, are
// skipped silently; each kept file is logged with its path relative to the
// chosen folder. A folder that cannot be listed (no permission, too many open
// files) is skipped with one log line and the search goes on with the rest.
// A chosen file is the list when it has that extension. Paths are used as the
// file system gives them, so names with blanks, '%', '#' or non-ASCII bytes
// load like any other. Files are kept by name only: whether one is a regular
// file is checked when it is opened.

#include <filesystem>
#include <vector>

class VLSeriesFileList {
public:
    static std::vector<std::filesystem::path> collect(const std::filesystem::path &chosen);

    // True when the text after the last full stop of the last path component
    // is exactly "dcm".
    static bool hasDicomExtension(const std::filesystem::path &path);
};
