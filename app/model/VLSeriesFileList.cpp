/*
 * Picks the files a load will read from one chosen path. A folder goes through a recursive walk
 * that keeps entries passing the same name test a single chosen file gets. No failure is returned:
 * whatever cannot be read is left out, so a caller sees an empty list both for a bad path and for
 * a folder without matches.
 */
#include "VLSeriesFileList.h"

#include "VLLog.h"

#include <string>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> collectFolder(const fs::path &folder)
{
    // Relative paths are taken against the folder without a trailing separator.
    const fs::path base = folder.has_filename() ? folder : folder.parent_path();
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    // An error in opening or advancing ends the walk, and the files found up to then are still
    // returned.
    for (const fs::recursive_directory_iterator end; !error && entries != end; entries.increment(error)) {
        std::error_code typeError;
        const bool isFolder = entries->is_directory(typeError);
        if (typeError || isFolder)
            continue;
        const bool exists = entries->exists(typeError);
        if (typeError || !exists)
            continue;
        const fs::path relative = entries->path().lexically_relative(base);
        if (!VLSeriesFileList::hasDicomExtension(relative))
            continue;
        vlLog("%s", relative.c_str());
        files.push_back(entries->path());
    }
    return files;
}

} // namespace

bool VLSeriesFileList::hasDicomExtension(const fs::path &path)
{
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    // The whole name is searched, so ".dcm" alone counts, which path::extension() would not
    // report. "a.b.dcm" passes, while "scan.DCM" and "scan." do not.
    return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "dcm") == 0;
}

std::vector<fs::path> VLSeriesFileList::collect(const fs::path &chosen)
{
    std::error_code error;
    // A path that cannot be examined counts as not a folder and is then judged by its name alone;
    // nothing here opens it.
    if (fs::is_directory(chosen, error)) {
        vlLog("Congratulations, it's a directory!");
        return collectFolder(chosen);
    }
    vlLog("It seems it's just a file.");
    if (hasDicomExtension(chosen))
        return {chosen};
    return {};
}
