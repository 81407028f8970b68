#include "VLMultipartReader.h"

#include <algorithm>
#include <cctype>

namespace {

// A preamble longer than this means the boundary is not the one the stream
// uses; saying so early beats reading a whole study into nowhere.
constexpr size_t maxPreambleBytes = 64 * 1024;
// Spaces a sender may put after a delimiter before its line break.
constexpr size_t maxPaddingBytes = 256;
// Bytes outside bodies (preamble, headers) are buffered this many at a time.
constexpr size_t windowBytes = 4096;

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> VLMultipartReader::boundaryFrom(std::string_view contentType)
{
    // Parameters follow the media type, separated by ';'. A quoted value may
    // itself hold ';' (a type="..." parameter often does), so walk the text.
    size_t at = contentType.find(';');
    while (at != std::string_view::npos && at < contentType.size()) {
        ++at;
        const size_t eq = contentType.find('=', at);
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string name = lower(trim(contentType.substr(at, eq - at)));
        size_t valueStart = eq + 1;
        while (valueStart < contentType.size() && contentType[valueStart] == ' ')
            ++valueStart;
        std::string value;
        size_t next;
        if (valueStart < contentType.size() && contentType[valueStart] == '"') {
            const size_t close = contentType.find('"', valueStart + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            value = std::string(contentType.substr(valueStart + 1, close - valueStart - 1));
            next = contentType.find(';', close);
        } else {
            next = contentType.find(';', valueStart);
            value = std::string(trim(contentType.substr(valueStart, next == std::string_view::npos
                                                                         ? std::string_view::npos
                                                                         : next - valueStart)));
        }
        if (name == "boundary")
            return value.empty() || value.size() > 200 ? std::nullopt : std::optional<std::string>(value);
        at = next;
    }
    return std::nullopt;
}

std::string VLMultipartReader::header(const Headers &headers, std::string_view name)
{
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return {};
}

VLMultipartReader::VLMultipartReader(std::string boundary, Sink sink)
    : delimiter_("\r\n--" + boundary), sink_(std::move(sink))
{
    // The first delimiter may open the body without a line break before it;
    // a line break in front lets one search find it either way.
    buffer_ = "\r\n";
}

bool VLMultipartReader::feed(const char *data, size_t size)
{
    while (size > 0 && state_ != State::Done && state_ != State::Failed) {
        // Bodies (nearly all the bytes) go from the chunk to the sink without
        // a copy; the rest passes through the buffer in small windows.
        size_t used = state_ == State::Body ? bodyFromChunk(data, size) : 0;
        if (used == 0) {
            used = std::min(size, state_ == State::Body ? delimiter_.size() : windowBytes);
            buffer_.append(data, used);
            while (step()) {
            }
            if (pos_ > 0) {
                buffer_.erase(0, pos_);
                pos_ = 0;
            }
        }
        data += used;
        size -= used;
    }
    return state_ != State::Failed; // after the closing delimiter, the epilogue is ignored
}

// Reads body bytes straight from the chunk; 0 when the buffered tail and the
// chunk's start may hold a delimiter between them (the buffer then takes over).
size_t VLMultipartReader::bodyFromChunk(const char *data, size_t size)
{
    const std::string_view chunk(data, size);
    const std::string_view held = std::string_view(buffer_).substr(pos_);
    if (!held.empty()) {
        if (size < delimiter_.size())
            return 0;
        std::string joined(held);
        joined.append(chunk.substr(0, delimiter_.size()));
        if (joined.find(delimiter_) != std::string::npos)
            return 0;
        // No delimiter starts in the held bytes: they are body.
        if (sink_.partData && !sink_.partData(held.data(), held.size()))
            return stopBySink(), size;
        buffer_.clear();
        pos_ = 0;
    }
    const size_t found = chunk.find(delimiter_);
    if (found == std::string_view::npos) {
        const size_t keep = std::min(size, delimiter_.size() - 1);
        const size_t give = size - keep;
        if (give > 0 && sink_.partData && !sink_.partData(data, give))
            return stopBySink(), size;
        buffer_.assign(data + give, keep);
        return size;
    }
    if (found > 0 && sink_.partData && !sink_.partData(data, found))
        return stopBySink(), size;
    state_ = State::AfterDelimiter;
    ++partsCompleted_;
    if (sink_.endPart && !sink_.endPart())
        stopBySink();
    return found + delimiter_.size();
}

bool VLMultipartReader::finish()
{
    switch (state_) {
    case State::Done:
        return true;
    case State::Failed:
        return false;
    case State::Preamble:
        return fail("the stream never shows its boundary \"" + delimiter_.substr(4) + "\"");
    default:
        return fail("the stream is truncated: it ends without its closing delimiter, after " +
                    std::to_string(partsCompleted_) + " complete part(s)");
    }
}

// One move of the state machine; false when more bytes are needed or the
// stream is finished or broken.
bool VLMultipartReader::step()
{
    switch (state_) {
    case State::Preamble:
        return scanPreamble();
    case State::AfterDelimiter:
        return readAfterDelimiter();
    case State::Headers:
        return readHeaders();
    case State::Body:
        return readBody();
    default:
        return false;
    }
}

bool VLMultipartReader::scanPreamble()
{
    const std::string_view unread = std::string_view(buffer_).substr(pos_);
    const size_t found = unread.find(delimiter_);
    if (found == std::string_view::npos) {
        if (unread.size() > maxPreambleBytes)
            return fail("the stream does not show its boundary \"" + delimiter_.substr(4) + "\"");
        return false;
    }
    pos_ += found + delimiter_.size();
    state_ = State::AfterDelimiter;
    return true;
}

bool VLMultipartReader::readAfterDelimiter()
{
    const std::string_view unread = std::string_view(buffer_).substr(pos_);
    if (unread.size() < 2)
        return false;
    if (unread.substr(0, 2) == "--") {
        state_ = State::Done;
        pos_ = buffer_.size();
        return false;
    }
    size_t padding = 0;
    while (padding < unread.size() && (unread[padding] == ' ' || unread[padding] == '\t'))
        ++padding;
    if (padding > maxPaddingBytes)
        return fail("a delimiter line is not followed by a line break");
    if (unread.size() < padding + 2)
        return false;
    if (unread.substr(padding, 2) != "\r\n")
        return fail("a delimiter line is not followed by a line break");
    pos_ += padding + 2;
    state_ = State::Headers;
    return true;
}

bool VLMultipartReader::readHeaders()
{
    const std::string_view unread = std::string_view(buffer_).substr(pos_);
    Headers headers;
    if (unread.size() >= 2 && unread.substr(0, 2) == "\r\n") {
        pos_ += 2; // a part without headers
    } else {
        const size_t end = unread.find("\r\n\r\n");
        if (end == std::string_view::npos || end > maxHeaderBytes) {
            if (unread.size() > maxHeaderBytes + 4 || end != std::string_view::npos)
                return fail("part headers longer than " + std::to_string(maxHeaderBytes / 1024) + " KiB, after " +
                            std::to_string(partsCompleted_) + " complete part(s)");
            return false;
        }
        headers = parseHeaders(unread.substr(0, end));
        pos_ += end + 4;
    }
    state_ = State::Body;
    if (sink_.beginPart && !sink_.beginPart(headers))
        return stopBySink();
    return true;
}

bool VLMultipartReader::readBody()
{
    const std::string_view unread = std::string_view(buffer_).substr(pos_);
    const size_t found = unread.find(delimiter_);
    if (found == std::string_view::npos) {
        // Hand on all but what could be the start of a delimiter.
        const size_t keep = delimiter_.size() - 1;
        if (unread.size() <= keep)
            return false;
        const size_t give = unread.size() - keep;
        pos_ += give;
        if (sink_.partData && !sink_.partData(unread.data(), give))
            return stopBySink();
        return false;
    }
    if (found > 0 && sink_.partData && !sink_.partData(unread.data(), found))
        return stopBySink();
    pos_ += found + delimiter_.size();
    state_ = State::AfterDelimiter;
    ++partsCompleted_;
    if (sink_.endPart && !sink_.endPart())
        return stopBySink();
    return true;
}

VLMultipartReader::Headers VLMultipartReader::parseHeaders(std::string_view block)
{
    Headers headers;
    while (!block.empty()) {
        const size_t eol = block.find("\r\n");
        const std::string_view line = block.substr(0, eol);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            headers.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
        if (eol == std::string_view::npos)
            break;
        block.remove_prefix(eol + 2);
    }
    return headers;
}

bool VLMultipartReader::fail(std::string reason)
{
    state_ = State::Failed;
    error_ = std::move(reason);
    return false;
}

bool VLMultipartReader::stopBySink()
{
    sinkStopped_ = true;
    return fail("stopped by the receiver");
}
