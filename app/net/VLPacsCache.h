#pragma once

// The local cache of retrieved studies: <root>/<StudyInstanceUID>/<SOPInstanceUID>.dcm,
// one folder per study. Folder and file names come from validated UIDs only.
//
// A series is complete in the cache only once a retrieve of it finished with
// every expected instance; until then (a retrieve running, stopped or short)
// what arrived stays but the series is marked incomplete and is fetched again
// rather than opened as if whole. Studies are evicted least recently opened
// first when the cache would grow past its limit.

#include "VLResult.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class VLPacsCache {
public:
    static constexpr uint64_t defaultLimitBytes = 10ull << 30;

    explicit VLPacsCache(std::filesystem::path root, uint64_t limitBytes = defaultLimitBytes);

    // QStandardPaths::CacheLocation/pacs, and the limit from the settings
    // ("pacs/cacheLimitBytes"), for the windows and the command line.
    static VLPacsCache standard();

    const std::filesystem::path &root() const { return root_; }
    uint64_t limitBytes() const { return limitBytes_; }

    // The study's folder (created); a failure for a UID that is not a valid UID.
    VLResult<std::filesystem::path> studyFolder(const std::string &studyUID) const;

    // Whether the whole study (no series given) or the series was retrieved completely.
    bool isComplete(const std::string &studyUID, const std::optional<std::string> &seriesUID) const;
    void markComplete(const std::string &studyUID, const std::optional<std::string> &seriesUID, size_t instances);
    void markIncomplete(const std::string &studyUID, const std::optional<std::string> &seriesUID);

    // Records that the study was opened now (for least-recently-opened eviction).
    void touch(const std::string &studyUID);

    // Makes room for about incomingBytes more, evicting least recently opened
    // studies other than keepStudyUID; a failure when that cannot fit under the limit.
    VLResult<uint64_t> makeRoom(uint64_t incomingBytes, const std::string &keepStudyUID);

    uint64_t sizeBytes() const;
    // The bytes one study takes (0 for none or an invalid UID).
    uint64_t studyBytes(const std::string &studyUID) const;
    // Removes every cached study; how many bytes were freed, or why not.
    VLResult<uint64_t> clear();

private:
    std::filesystem::path root_;
    uint64_t limitBytes_;
};
