#pragma once

// What the windows and the command line ask of an archive, whichever way it
// is spoken to. Every call blocks; callers run it off the GUI thread and stop
// it by setting the cancel flag, which the client checks between network
// reads and watches while a read waits, cutting the connection of an archive
// that has gone silent (so cancelling takes effect within a fraction of a
// second either way).
//
// Failures are values carrying a sentence that says exactly why: refused
// connection, rejected association and its reason, TLS error, HTTP status.

#include "VLPacsNode.h"
#include "VLResult.h"

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct VLPacsQuery {
    enum class Level { Study, Series };
    Level level = Level::Study;
    std::string studyUID; // series level: the study searched (required there)
    // Matching keys by DICOM keyword ("PatientName" = "DOE^*", "StudyDate" =
    // "20240101-20241231", ...); keywords asked for with an empty value are
    // returned without narrowing the search.
    std::vector<std::pair<std::string, std::string>> keys;
};

// One study or series the archive matched: keyword and value, in the order
// the fields were asked for. Multi-valued fields are joined with "\".
struct VLPacsMatch {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string field(const std::string &keyword) const;
};

struct VLRetrieveRequest {
    std::string studyUID;
    std::optional<std::string> seriesUID;
    std::filesystem::path dir; // files land here as <SOPInstanceUID>.dcm
    // C-MOVE to our own storage SCP with this AE title on this port, instead of C-GET.
    std::optional<std::pair<std::string, uint16_t>> moveTo;
    // A retrieve that would write more than this many bytes stops, incomplete (0: no limit).
    uint64_t maxBytes = 0;

    // Why the study or series UID cannot be asked for; empty when both are real UIDs.
    std::string uidProblem() const;
};

struct VLRetrieveReport {
    size_t files = 0;    // instances written under their final names
    size_t bytes = 0;
    size_t failed = 0;   // sub-operations the archive reported failed, or parts refused
    size_t warnings = 0;
    size_t expected = 0; // what the archive said it would send (0 when it did not say)
    bool cancelled = false;
    // The association or stream ended before the archive said it was done.
    bool interrupted = false;
    double seconds = 0;
    // Complete only when nothing failed, nothing was cancelled or cut short and every expected instance arrived.
    bool complete() const
    {
        return !cancelled && !interrupted && failed == 0 && (expected == 0 || files >= expected);
    }
    std::string problem; // why it is not complete, for the message
};

using VLCancelFlag = std::atomic<bool>;
// Instances received so far and expected (0 when not yet known).
using VLRetrieveProgress = std::function<void(size_t received, size_t expected)>;

class VLPacsClient {
public:
    virtual ~VLPacsClient() = default;

    // Milliseconds the round trip took (C-ECHO, or a QIDO-RS request).
    virtual VLResult<double> echo(const VLCancelFlag &cancel) = 0;
    virtual VLResult<std::vector<VLPacsMatch>> find(const VLPacsQuery &query, const VLCancelFlag &cancel) = 0;
    // A report even when instances failed; a failure only when nothing could be started.
    virtual VLResult<VLRetrieveReport> retrieve(const VLRetrieveRequest &request, const VLRetrieveProgress &progress,
                                                const VLCancelFlag &cancel) = 0;

    // The client for the node's kind.
    static std::unique_ptr<VLPacsClient> make(const VLPacsNode &node);
};
