/*
 * Turns a chosen path into a list of DICOM files sorted by path. For a folder, find tries the
 * DICOMDIR index first and walks the tree only when that gives an empty list, which stands alike
 * for a missing, unreadable or useless index. A single file is accepted by its name or, failing
 * that, by its leading bytes. No state is kept between calls.
 */
#include "VLDicomFileFinder.h"

#include "VLDicomDirReader.h"
#include "VLLog.h"
#include "VLRegularFile.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// One read may return fewer bytes than asked for, so this loops until size is reached. End of file
// counts as failure, so a file too short to hold the marker is rejected.
bool readFully(int descriptor, char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t count = ::read(descriptor, buffer + done, size - done);
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

bool byPath(const VLFoundFile &a, const VLFoundFile &b) { return a.path < b.path; }

} // namespace

bool VLDicomFileFinder::hasDicomExtension(const std::filesystem::path &path)
{
    // Case matters here: "a.DCM" fails this test and is accepted only through its content.
    return path.filename().extension() == ".dcm";
}

bool VLDicomFileFinder::hasDicomMagic(const std::filesystem::path &path)
{
    // A FIFO or device with a DICOM-looking name must not block the search.
    const VLRegularFile file(path);
    if (!file.good())
        return false;
    char head[magicOffset + 4];
    const bool complete = readFully(file.descriptor(), head, sizeof head);
    return complete && std::memcmp(head + magicOffset, "DICM", 4) == 0;
}

bool VLDicomFileFinder::isHidden(const std::filesystem::path &path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

bool VLDicomFileFinder::isDicomDir(const std::filesystem::path &path)
{
    return strcasecmp(path.filename().c_str(), "DICOMDIR") == 0;
}

std::vector<VLFoundFile> VLDicomFileFinder::find(const std::filesystem::path &chosen)
{
    std::error_code error;
    if (std::filesystem::is_directory(chosen, error)) {
        // Discs mounted without name mapping show the lower-case spelling.
        for (const char *name : {"DICOMDIR", "dicomdir"}) {
            std::vector<VLFoundFile> listed = fromDicomDir(chosen / name);
            if (!listed.empty())
                return listed;
        }
        return scanFolder(chosen);
    }
    if (isDicomDir(chosen)) {
        std::vector<VLFoundFile> listed = fromDicomDir(chosen);
        // A bare "DICOMDIR" has an empty parent path, which cannot be opened as a folder, hence
        // ".".
        return listed.empty() ? scanFolder(chosen.parent_path().empty() ? "." : chosen.parent_path()) : listed;
    }
    if (std::filesystem::is_regular_file(chosen, error) && (hasDicomExtension(chosen) || hasDicomMagic(chosen)))
        return {{chosen, {}, {}}};
    return {};
}

std::vector<VLFoundFile> VLDicomFileFinder::fromDicomDir(const std::filesystem::path &dicomdir)
{
    std::vector<VLFoundFile> files;
    std::error_code error;
    if (!std::filesystem::exists(dicomdir, error) || !VLDicomDirReader::read(dicomdir, files))
        return {};
    if (files.empty())
        vlWarn("%s names no usable file; scanning its folder instead.", dicomdir.c_str());
    std::sort(files.begin(), files.end(), byPath);
    return files;
}

std::vector<VLFoundFile> VLDicomFileFinder::scanFolder(const std::filesystem::path &folder)
{
    std::vector<VLFoundFile> files;
    std::error_code error;
    auto entry = std::filesystem::recursive_directory_iterator(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        const std::filesystem::path &path = entry->path();
        if (isHidden(path)) {
            // Skipping the entry alone would still let the iterator descend into a hidden folder.
            entry.disable_recursion_pending();
            continue;
        }
        // Kept apart from error, which ends the loop: one entry whose type cannot be read is just
        // skipped.
        std::error_code typeError;
        if (!entry->is_regular_file(typeError) || isDicomDir(path))
            continue;
        if (hasDicomExtension(path) || hasDicomMagic(path))
            files.push_back({path, {}, {}});
    }
    if (error)
        vlWarn("Scanning %s stopped early: %s", folder.c_str(), error.message().c_str());
    // Directory order is unspecified. Names compare as text, so "IM10" comes before "IM2".
    std::sort(files.begin(), files.end(), byPath);
    return files;
}
