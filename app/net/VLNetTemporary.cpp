// TEMPORARY — delete at merge. Minimal stand-ins for the node parsing, the
// client factory, the cache and the fetch, so that the archive windows build
// and their tests run before the real implementations land. Nothing here
// talks to an archive; the client factory answers "not available".

#include "VLDicomWebClient.h"
#include "VLPacsCache.h"
#include "VLPacsClient.h"
#include "VLPacsFetch.h"
#include "VLPacsNode.h"

#include <QSettings>
#include <QStandardPaths>

#include <system_error>

namespace fs = std::filesystem;

// Returns the first value stored under the keyword. An absent keyword and one present with an
// empty value both give an empty string, so a caller cannot tell them apart.
std::string VLPacsMatch::field(const std::string &keyword) const
{
    for (const auto &[key, value] : fields)
        if (key == keyword)
            return value;
    return {};
}

VLResult<VLPacsNode> VLPacsNode::parse(const std::string &text, const std::string &callingAE)
{
    VLPacsNode node;
    node.name = text;
    if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) {
        node.kind = Kind::Web;
        node.baseUrl = text;
        return node;
    }
    const std::string prefix = "dicom://";
    const auto at = text.find('@');
    const auto colon = text.rfind(':');
    if (text.rfind(prefix, 0) != 0 || at == std::string::npos || colon == std::string::npos || colon < at)
        return VLFailure{"not a node: " + text};
    node.calledAE = text.substr(prefix.size(), at - prefix.size());
    node.host = text.substr(at + 1, colon - at - 1);
    node.port = uint16_t(std::stoi(text.substr(colon + 1)));
    node.callingAE = callingAE;
    return node;
}

std::string VLPacsNode::text() const
{
    if (kind == Kind::Web)
        return baseUrl;
    return "dicom://" + calledAE + "@" + host + ":" + std::to_string(port);
}

namespace {
// Answers for DICOM nodes. Each call returns its failure at once, without looking at the cancel
// flag or reporting progress.
class VLUnavailableClient : public VLPacsClient {
public:
    VLResult<double> echo(const VLCancelFlag &) override { return VLFailure{"DICOM networking is not available yet"}; }
    VLResult<std::vector<VLPacsMatch>> find(const VLPacsQuery &, const VLCancelFlag &) override
    {
        return VLFailure{"DICOM networking is not available yet"};
    }
    VLResult<VLRetrieveReport> retrieve(const VLRetrieveRequest &, const VLRetrieveProgress &,
                                        const VLCancelFlag &) override
    {
        return VLFailure{"DICOM networking is not available yet"};
    }
};

// Accepts 1 to 64 digits and dots with no dot first, last or doubled: "1.2.840" passes, "1..2"
// does not. studyFolder uses the text as a folder name, so separators and ".." must be refused
// here.
bool plausibleUID(const std::string &uid)
{
    if (uid.empty() || uid.size() > 64 || uid.front() == '.' || uid.back() == '.')
        return false;
    for (char c : uid)
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    return uid.find("..") == std::string::npos;
}
} // namespace

// Web nodes get the real DICOMweb client; any other kind gets the one that only fails.
std::unique_ptr<VLPacsClient> VLPacsClient::make(const VLPacsNode &node)
{
    if (node.kind == VLPacsNode::Kind::Web)
        return std::make_unique<VLDicomWebClient>(node);
    return std::make_unique<VLUnavailableClient>();
}

VLPacsCache::VLPacsCache(fs::path root, uint64_t limitBytes) : root_(std::move(root)), limitBytes_(limitBytes) {}

// The limit is kept in the object, but nothing in this file evicts by it: makeRoom reports success
// with 0 bytes freed.
VLPacsCache VLPacsCache::standard()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const uint64_t limit = QSettings().value("pacs/cacheLimitBytes", qulonglong(defaultLimitBytes)).toULongLong();
    return VLPacsCache(fs::path(location.toStdString()) / "pacs", limit);
}

VLResult<fs::path> VLPacsCache::studyFolder(const std::string &studyUID) const
{
    if (!plausibleUID(studyUID))
        return VLFailure{"not a valid UID"};
    std::error_code error;
    fs::create_directories(root_ / studyUID, error);
    if (error)
        return VLFailure{error.message()};
    return root_ / studyUID;
}

// No markers are kept here: the mark and touch calls do nothing, and a study is never reported
// complete.
bool VLPacsCache::isComplete(const std::string &, const std::optional<std::string> &) const { return false; }
void VLPacsCache::markComplete(const std::string &, const std::optional<std::string> &, size_t) {}
void VLPacsCache::markIncomplete(const std::string &, const std::optional<std::string> &) {}
void VLPacsCache::touch(const std::string &) {}
VLResult<uint64_t> VLPacsCache::makeRoom(uint64_t, const std::string &) { return uint64_t(0); }

// If the root does not exist, constructing the iterator sets the error, the loop does not run and
// the size is 0.
uint64_t VLPacsCache::sizeBytes() const
{
    uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            total += it->file_size(error);
    return total;
}

VLResult<uint64_t> VLPacsCache::clear()
{
    // Measured before the removal, since afterwards there is nothing left to count. The root
    // itself goes too; studyFolder makes it again when next called.
    const uint64_t freed = sizeBytes();
    std::error_code error;
    fs::remove_all(root_, error);
    if (error)
        return VLFailure{error.message()};
    return freed;
}

// Uses the cache only to choose a folder when the request names none, and always asks the client.
// A retrieve that ended short still comes back as a value, so callers have to look at
// report.complete().
VLResult<VLFetchOutcome> VLPacsFetch::fetch(VLPacsClient &client, VLPacsCache &cache, const VLRetrieveRequest &request,
                                            const VLRetrieveProgress &progress, const VLCancelFlag &cancel)
{
    VLRetrieveRequest into = request;
    if (into.dir.empty()) {
        VLResult<fs::path> folder = cache.studyFolder(request.studyUID);
        if (!folder.ok())
            return folder.failure();
        into.dir = folder.value();
    }
    VLResult<VLRetrieveReport> report = client.retrieve(into, progress, cancel);
    if (!report.ok())
        return report.failure();
    return VLFetchOutcome{into.dir, report.value(), false};
}
