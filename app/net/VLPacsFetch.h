#pragma once

// A study or series from an archive as a local folder: opened from the cache
// without a network round trip when it is complete there, else retrieved into
// the cache (or into a folder given) and marked complete only when every
// expected instance arrived. The windows and the command-line modes that take
// a node in place of a path both come through here.

#include "VLPacsCache.h"
#include "VLPacsClient.h"

#include <filesystem>
#include <optional>
#include <string>

struct VLFetchOutcome {
    std::filesystem::path folder; // where the files are
    VLRetrieveReport report;      // files 0 and complete() when served from the cache
    bool fromCache = false;
};

class VLPacsFetch {
public:
    // Blocks; progress and cancel as in VLPacsClient::retrieve. A retrieve that
    // ends incomplete is returned as such (report.complete() false), never as
    // success; callers must not open it as a whole series.
    static VLResult<VLFetchOutcome> fetch(VLPacsClient &client, VLPacsCache &cache, const VLRetrieveRequest &request,
                                          const VLRetrieveProgress &progress, const VLCancelFlag &cancel);
};
