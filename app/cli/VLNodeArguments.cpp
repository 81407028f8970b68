/*
 * Lets a DICOM node's address stand where a mode expects a path. resolve() splits off the options
 * meant for the retrieve, fetches the study or one series into the local cache, and returns the
 * remaining arguments with the address replaced by the fetched folder. hasNode() is the test for
 * whether an address is there at all; resolve() is meant for arguments that pass it.
 */
#include "VLNodeArguments.h"

#include "VLPacsCache.h"
#include "VLPacsFetch.h"

#include "VLLog.h"

#include <QCoreApplication>

#include <dcmtk/oflog/oflog.h>

#include <memory>
#include <optional>

namespace {

bool isNode(const std::string &arg)
{
    return arg.rfind("dicom://", 0) == 0 || arg.rfind("http://", 0) == 0 || arg.rfind("https://", 0) == 0;
}

struct NodeRequest {
    std::string node;
    std::string aet = "VLVIEW";
    std::optional<std::string> study;
    std::optional<std::string> series;
    std::vector<std::string> rest; // the arguments without NODE, --study and --aet
    size_t nodeIndex = 0;
};

// --series names the series for both the retrieve and the loader (UID or
// UID:STACK); as the --series mode's own series filter it is taken here.
NodeRequest split(const std::vector<std::string> &args)
{
    NodeRequest request;
    const bool seriesMode = !args.empty() && args[0] == "--series";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // An option that comes last without its value matches none of these branches and stays in
        // rest for the mode to deal with.
        if (arg == "--study" && hasValue) {
            request.study = args[++i];
        } else if (arg == "--aet" && hasValue) {
            request.aet = args[++i];
        } else if (arg == "--series" && i > 0 && hasValue) {
            // Only the UID goes to the retrieve: "1.2.3:4" gives "1.2.3", and without a colon the
            // whole text is taken.
            request.series = args[i + 1].substr(0, args[i + 1].find(':'));
            if (seriesMode)
                ++i;
            else
                request.rest.push_back(arg), request.rest.push_back(args[++i]);
        } else if (isNode(arg) && request.node.empty()) {
            request.node = arg;
            request.nodeIndex = request.rest.size();
            request.rest.push_back(arg);
        } else {
            request.rest.push_back(arg);
        }
    }
    return request;
}

} // namespace

bool VLNodeArguments::hasNode(const std::vector<std::string> &args)
{
    // Starts at 1 because the first argument is the mode word.
    for (size_t i = 1; i < args.size(); ++i)
        if (isNode(args[i]))
            return true;
    return false;
}

VLResult<std::vector<std::string>> VLNodeArguments::resolve(int &argc, char **argv,
                                                            const std::vector<std::string> &args)
{
    NodeRequest request = split(args);
    if (!request.study)
        return VLFailure{"a NODE in place of PATH needs --study UID"};
    const VLResult<VLPacsNode> node = VLPacsNode::parse(request.node, request.aet);
    if (!node.ok())
        return node.failure();
    OFLog::configure(vlTraceEnabled() ? OFLogger::INFO_LOG_LEVEL : OFLogger::WARN_LOG_LEVEL);
    // DICOMweb needs an application object; the mode makes its own afterwards.
    std::unique_ptr<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr)
        application = std::make_unique<QCoreApplication>(argc, argv);
    // Created after the application object, so on return it is destroyed before it.
    const std::unique_ptr<VLPacsClient> client = VLPacsClient::make(node.value());
    VLPacsCache cache = VLPacsCache::standard();
    VLRetrieveRequest retrieve;
    retrieve.studyUID = *request.study;
    retrieve.seriesUID = request.series;
    const VLCancelFlag never{false};
    const VLResult<VLFetchOutcome> fetched = VLPacsFetch::fetch(*client, cache, retrieve, {}, never);
    if (!fetched.ok())
        return fetched.failure();
    // A partial retrieve is refused, since a volume built from it would lack slices. The report is
    // consulted only for a fresh retrieve, not for a cached one.
    if (!fetched.value().fromCache && !fetched.value().report.complete())
        return VLFailure{"the retrieve of study " + *request.study + " from " + request.node +
                         " is incomplete (" + fetched.value().report.problem + "); it is not opened"};
    request.rest[request.nodeIndex] = fetched.value().folder.string();
    return request.rest;
}
