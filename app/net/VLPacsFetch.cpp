/*
 * Turns a request into a local folder, from the cache or the archive. A request with its own
 * folder bypasses the cache entirely. Otherwise a complete copy is returned without using the
 * client; if there is none, older studies are evicted, the scope is marked incomplete, the
 * retrieve runs, and only a complete report changes the mark.
 */
#include "VLPacsFetch.h"

namespace {

// Takes the request by value, so fetch can pass its altered copy, and returns that request's
// folder with the report.
VLResult<VLFetchOutcome> retrieveInto(VLPacsClient &client, VLRetrieveRequest request,
                                      const VLRetrieveProgress &progress, const VLCancelFlag &cancel)
{
    VLResult<VLRetrieveReport> report = client.retrieve(request, progress, cancel);
    if (!report.ok())
        return report.failure();
    return VLFetchOutcome{request.dir, std::move(report.value()), false};
}

} // namespace

VLResult<VLFetchOutcome> VLPacsFetch::fetch(VLPacsClient &client, VLPacsCache &cache,
                                            const VLRetrieveRequest &request, const VLRetrieveProgress &progress,
                                            const VLCancelFlag &cancel)
{
    if (!request.dir.empty())
        return retrieveInto(client, request, progress, cancel);

    const VLResult<std::filesystem::path> folder = cache.studyFolder(request.studyUID);
    if (!folder.ok())
        return folder.failure();
    if (cache.isComplete(request.studyUID, request.seriesUID)) {
        cache.touch(request.studyUID);
        return VLFetchOutcome{folder.value(), VLRetrieveReport{}, true};
    }
    // Older studies make way first; this one may then grow to what is left of
    // the limit, and a retrieve that would need more stops and says so.
    const VLResult<uint64_t> room = cache.makeRoom(0, request.studyUID);
    if (!room.ok())
        return room.failure();
    // Counts what an earlier, unfinished retrieve of this study left behind, which makeRoom was
    // told to keep.
    const uint64_t used = cache.studyBytes(request.studyUID);
    if (used >= cache.limitBytes())
        return VLFailure{"the study already fills the cache limit of " + std::to_string(cache.limitBytes()) +
                         " bytes"};

    VLRetrieveRequest cached = request;
    cached.dir = folder.value();
    cached.maxBytes = cache.limitBytes() - cache.sizeBytes();
    // Must come before the retrieve: if the program dies halfway, the marker on disk already says
    // incomplete.
    cache.markIncomplete(request.studyUID, request.seriesUID);
    VLResult<VLFetchOutcome> outcome = retrieveInto(client, cached, progress, cancel);
    if (outcome.ok() && outcome.value().report.complete())
        cache.markComplete(request.studyUID, request.seriesUID, outcome.value().report.files);
    // Runs after a failed retrieve as well, so the partial study counts as recently opened.
    cache.touch(request.studyUID);
    return outcome;
}
