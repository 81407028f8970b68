#include "VLSeriesFileList.h"

#include "VLLog.h"

#include <string>

namespace {

namespace fs = std::filesystem;

// The listing of one folder; the end iterator (one log line) when the folder
// cannot be opened, so the search goes on with its siblings.
fs::directory_iterator openFolder(const fs::path &folder)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        vlWarn("The folder %s was not searched: %s.", folder.c_str(), error.message().c_str());
    return entries;
}

// Whether the entry is a file the search keeps: not a folder (links to
// folders included), not a dangling link, and its type could be read.
bool isCandidateFile(const fs::directory_entry &entry)
{
    std::error_code typeError;
    const bool isFolder = entry.is_directory(typeError);
    if (typeError || isFolder)
        return false;
    const bool exists = entry.exists(typeError);
    return !typeError && exists;
}

// Whether the search descends into the entry: a real folder, not a link.
bool isRealFolder(const fs::directory_entry &entry)
{
    std::error_code typeError;
    if (!entry.is_directory(typeError) || typeError)
        return false;
    const bool link = entry.is_symlink(typeError);
    return !typeError && !link;
}

// A depth-first walk in the directory's own order, like
// recursive_directory_iterator, but a folder that cannot be listed (no
// permission, too many open files) is logged and skipped instead of ending or
// silently cutting the whole search.
std::vector<fs::path> collectFolder(const fs::path &folder)
{
    // Relative paths are taken against the folder without a trailing separator.
    const fs::path base = folder.has_filename() ? folder : folder.parent_path();
    std::vector<fs::path> files;
    std::vector<std::pair<fs::path, fs::directory_iterator>> open;
    open.emplace_back(folder, openFolder(folder));
    while (!open.empty()) {
        fs::directory_iterator &entries = open.back().second;
        if (entries == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::directory_entry entry = *entries;
        std::error_code error;
        entries.increment(error);
        if (error) {
            vlWarn("The folder %s was not searched to its end: %s.", open.back().first.c_str(),
                   error.message().c_str());
            entries = fs::directory_iterator();
        }
        if (isRealFolder(entry)) {
            open.emplace_back(entry.path(), openFolder(entry.path()));
            continue;
        }
        if (!isCandidateFile(entry))
            continue;
        const fs::path relative = entry.path().lexically_relative(base);
        if (!VLSeriesFileList::hasDicomExtension(relative))
            continue;
        vlTrace("%s", relative.c_str());
        files.push_back(entry.path());
    }
    return files;
}

} // namespace

bool VLSeriesFileList::hasDicomExtension(const fs::path &path)
{
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "dcm") == 0;
}

std::vector<fs::path> VLSeriesFileList::collect(const fs::path &chosen)
{
    std::error_code error;
    if (fs::is_directory(chosen, error)) {
        vlLog("Congratulations, it's a directory!");
        return collectFolder(chosen);
    }
    vlLog("It seems it's just a file.");
    if (hasDicomExtension(chosen))
        return {chosen};
    return {};
}
