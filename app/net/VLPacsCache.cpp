/*
 * Keeps retrieved studies as folders on disk, with small marker files beside the images recording
 * what is complete and when a study was last opened. The object holds only the root and the limit;
 * sizes, ages and completeness are read from disk on each call, so a new object on the same root
 * sees the same state. UIDs are validated before they become part of a path. Sizing, eviction and
 * clearing work from one listing of the study folders, sorted oldest first, and folders not named
 * by a valid UID are neither counted nor removed.
 */
#include "VLPacsCache.h"

#include "VLUid.h"

#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Markers live in a hidden folder inside the study's folder, which folder
// readers skip: "<study>/.vlcache/study.state" or "<series UID>.state" holds
// "complete N" or "incomplete"; "opened" is touched when the study is opened.
constexpr const char *markerFolder = ".vlcache";

// Adds up the regular files at any depth, markers included. A missing folder gives 0, and an error
// in the walk itself ends it with the total so far.
uint64_t folderBytes(const fs::path &folder)
{
    uint64_t total = 0;
    std::error_code error;
    auto entry = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // Kept apart from the walk's error, so that one file that cannot be sized is left out
        // without ending the loop. On failure file_size returns the largest value, which must not
        // be added.
        std::error_code sizeError;
        if (entry->is_regular_file(sizeError)) {
            const uint64_t size = entry->file_size(sizeError);
            if (!sizeError)
                total += size;
        }
    }
    return total;
}

struct CachedStudy {
    std::string uid;
    uint64_t bytes = 0;
    fs::file_time_type opened;
};

} // namespace

VLPacsCache::VLPacsCache(fs::path root, uint64_t limitBytes) : root_(std::move(root)), limitBytes_(limitBytes) {}

VLPacsCache VLPacsCache::standard()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QSettings settings;
    bool ok = false;
    const qulonglong limit = settings.value("pacs/cacheLimitBytes").toULongLong(&ok);
    // A setting that is missing, not a number or 0 falls back to the default of 10 GiB.
    return VLPacsCache(fs::path(base.toStdString()) / "pacs", ok && limit > 0 ? limit : defaultLimitBytes);
}

// Makes the study folder and its marker folder in one call; folders that already exist are not an
// error.
VLResult<fs::path> VLPacsCache::studyFolder(const std::string &studyUID) const
{
    if (!VLUid::isValid(studyUID))
        return VLFailure{"\"" + studyUID + "\" is not a valid study UID"};
    const fs::path folder = root_ / studyUID;
    std::error_code error;
    fs::create_directories(folder / markerFolder, error);
    if (error)
        return VLFailure{"cannot make the cache folder " + folder.string() + ": " + error.message()};
    return folder;
}

namespace {

fs::path markerPath(const fs::path &root, const std::string &studyUID, const std::optional<std::string> &seriesUID)
{
    return root / studyUID / markerFolder / ((seriesUID ? *seriesUID : std::string("study")) + ".state");
}

// Only the first word counts; the number after it is not read. A missing or empty marker reads as
// not complete.
bool readsComplete(const fs::path &marker)
{
    std::ifstream in(marker);
    std::string word;
    return in >> word && word == "complete";
}

bool validScope(const std::string &studyUID, const std::optional<std::string> &seriesUID)
{
    return VLUid::isValid(studyUID) && (!seriesUID || VLUid::isValid(*seriesUID));
}

// Written beside its final name and renamed, so a marker is never half there.
void writeMarker(const fs::path &marker, const std::string &text)
{
    std::error_code error;
    fs::create_directories(marker.parent_path(), error);
    const fs::path temporary = marker.string() + ".new";
    {
        // The inner block closes the stream, which flushes the text to the file before the rename
        // puts it in place.
        std::ofstream out(temporary, std::ios::trunc);
        out << text << "\n";
    }
    fs::rename(temporary, marker, error);
}

} // namespace

// A complete study covers each of its series, so the study's marker is tried first and the series'
// own marker second. Without a series only the study's marker decides.
bool VLPacsCache::isComplete(const std::string &studyUID, const std::optional<std::string> &seriesUID) const
{
    if (!validScope(studyUID, seriesUID))
        return false;
    return readsComplete(markerPath(root_, studyUID, std::nullopt)) ||
           (seriesUID && readsComplete(markerPath(root_, studyUID, seriesUID)));
}

void VLPacsCache::markComplete(const std::string &studyUID, const std::optional<std::string> &seriesUID,
                               size_t instances)
{
    // After 120 instances the marker reads "complete 120". An invalid UID is ignored without a
    // word to the caller.
    if (validScope(studyUID, seriesUID))
        writeMarker(markerPath(root_, studyUID, seriesUID), "complete " + std::to_string(instances));
}

void VLPacsCache::markIncomplete(const std::string &studyUID, const std::optional<std::string> &seriesUID)
{
    if (!validScope(studyUID, seriesUID))
        return;
    writeMarker(markerPath(root_, studyUID, seriesUID), "incomplete");
    // A study retrieved again in part is no longer whole as a study either.
    if (seriesUID && readsComplete(markerPath(root_, studyUID, std::nullopt)))
        writeMarker(markerPath(root_, studyUID, std::nullopt), "incomplete");
}

// The time of the "opened" file is what cachedStudies sorts by. Errors are dropped, as the result
// would only be a less exact eviction order.
void VLPacsCache::touch(const std::string &studyUID)
{
    if (!VLUid::isValid(studyUID))
        return;
    const fs::path opened = root_ / studyUID / markerFolder / "opened";
    std::error_code error;
    fs::create_directories(opened.parent_path(), error);
    std::ofstream(opened, std::ios::trunc).put('\n');
    fs::last_write_time(opened, fs::file_time_type::clock::now(), error);
}

namespace {

// The studies under the root (folders named by valid UIDs only), with when
// each was last opened (or made, when never opened).
std::vector<CachedStudy> cachedStudies(const fs::path &root)
{
    std::vector<CachedStudy> studies;
    std::error_code error;
    // A root that does not exist yet gives an empty list, not a failure.
    for (const auto &entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code entryError;
        if (!VLUid::isValid(name) || !entry.is_directory(entryError))
            continue;
        CachedStudy study{name, folderBytes(entry.path()), {}};
        study.opened = fs::last_write_time(entry.path() / markerFolder / "opened", entryError);
        if (entryError)
            study.opened = fs::last_write_time(entry.path(), entryError);
        studies.push_back(std::move(study));
    }
    // makeRoom evicts from the front, so it depends on this ascending order.
    std::sort(studies.begin(), studies.end(),
              [](const CachedStudy &a, const CachedStudy &b) { return a.opened < b.opened; });
    return studies;
}

} // namespace

// Removes whole studies, oldest first, until the incoming bytes fit. With a limit of 100, 30
// incoming and studies of 40, 30 and 20, the sum is 120; removing the first brings it to 80 and
// the loop stops, with 40 freed.
VLResult<uint64_t> VLPacsCache::makeRoom(uint64_t incomingBytes, const std::string &keepStudyUID)
{
    if (incomingBytes > limitBytes_)
        return VLFailure{"the retrieve needs " + std::to_string(incomingBytes) + " bytes but the cache limit is " +
                         std::to_string(limitBytes_) + " bytes"};
    std::vector<CachedStudy> studies = cachedStudies(root_);
    uint64_t size = 0;
    for (const CachedStudy &study : studies)
        size += study.bytes;
    uint64_t freed = 0;
    for (const CachedStudy &study : studies) {
        if (size + incomingBytes <= limitBytes_)
            break;
        // The kept study is passed over, but its bytes still count towards the size.
        if (study.uid == keepStudyUID)
            continue;
        std::error_code error;
        fs::remove_all(root_ / study.uid, error);
        // A study that cannot be removed stays counted in full, and the next one is tried instead.
        if (error)
            continue;
        size -= study.bytes;
        freed += study.bytes;
    }
    // The min keeps the unsigned subtraction in the message from wrapping when what remains is
    // over the limit: 130 bytes left under a limit of 100 reports 0.
    if (size + incomingBytes > limitBytes_)
        return VLFailure{"the retrieve needs " + std::to_string(incomingBytes) + " bytes but only " +
                         std::to_string(limitBytes_ - std::min(size, limitBytes_)) +
                         " bytes of the cache limit can be made free"};
    return freed;
}

uint64_t VLPacsCache::sizeBytes() const
{
    uint64_t size = 0;
    for (const CachedStudy &study : cachedStudies(root_))
        size += study.bytes;
    return size;
}

uint64_t VLPacsCache::studyBytes(const std::string &studyUID) const
{
    if (!VLUid::isValid(studyUID))
        return 0;
    return folderBytes(root_ / studyUID);
}

// Stops at the first folder that cannot be removed; studies already removed stay gone, and the
// failure does not say how many bytes they freed.
VLResult<uint64_t> VLPacsCache::clear()
{
    uint64_t freed = 0;
    for (const CachedStudy &study : cachedStudies(root_)) {
        std::error_code error;
        fs::remove_all(root_ / study.uid, error);
        if (error)
            return VLFailure{"cannot remove " + (root_ / study.uid).string() + ": " + error.message()};
        freed += study.bytes;
    }
    return freed;
}
