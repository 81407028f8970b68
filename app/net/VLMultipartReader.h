#pragma once

// Reads a multipart/related body as it arrives, in chunks of any size, and
// hands each part's headers and body on to a sink without ever holding a
// whole part: a study retrieved over the web can be far larger than memory.
//
// Body bytes go from the caller's chunk to the sink without a copy; only the
// last few bytes of a chunk (fewer than the delimiter's length) are kept
// back, in case a delimiter straddles two chunks. Headers are bounded;
// a stream that never shows its boundary, or stops inside a part, is an
// error rather than a short success. No Qt here, so the reader can be fed
// arbitrary bytes by a fuzzer or a test.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class VLMultipartReader {
public:
    // Header names are lower-cased; values keep their case, trimmed.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // Each callback returns false to stop reading (the sink's own failure,
    // or a cancel); the reader then reports sinkStopped.
    struct Sink {
        std::function<bool(const Headers &)> beginPart;
        std::function<bool(const char *data, size_t size)> partData;
        std::function<bool()> endPart;
    };

    enum class State { Preamble, AfterDelimiter, Headers, Body, Done, Failed };

    static constexpr size_t maxHeaderBytes = 16 * 1024;

    // The boundary parameter of a multipart Content-Type header, quoted or not.
    static std::optional<std::string> boundaryFrom(std::string_view contentType);

    VLMultipartReader(std::string boundary, Sink sink);

    // Feeds the next chunk; false once the stream is broken (see error()).
    bool feed(const char *data, size_t size);
    // The stream ended: true only if the closing delimiter was read.
    bool finish();

    State state() const { return state_; }
    const std::string &error() const { return error_; }
    bool sinkStopped() const { return sinkStopped_; }
    size_t partsCompleted() const { return partsCompleted_; }
    // Value of a header (name lower-case), empty when absent.
    static std::string header(const Headers &headers, std::string_view name);

private:
    bool step();
    size_t bodyFromChunk(const char *data, size_t size);
    bool scanPreamble();
    bool readAfterDelimiter();
    bool readHeaders();
    bool readBody();
    bool fail(std::string reason);
    bool stopBySink();
    static Headers parseHeaders(std::string_view block);

    std::string delimiter_; // "\r\n--" + boundary
    Sink sink_;
    std::string buffer_;
    size_t pos_ = 0; // start of unread bytes in buffer_
    State state_ = State::Preamble;
    std::string error_;
    bool sinkStopped_ = false;
    size_t partsCompleted_ = 0;
};
