// The multipart reader fed the same streams whole and in small chunks: the
// parts, their headers and their bodies must not depend on where a chunk ends.

#include "VLMultipartReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// types and bodies grow together, one entry for each part begun, so the same index means the same
// part in both.
struct Received {
    std::vector<std::string> types; // each part's Content-Type
    std::vector<std::string> bodies;
    bool ok = false;
    std::string error;
};

// Feeds the stream in pieces of chunk bytes and records what reaches the sink. The chunk must not
// be zero, or the loop would never advance. The sink's endPart is left unset, which the reader has
// to accept.
Received read(const std::string &boundary, const std::string &stream, size_t chunk)
{
    Received received;
    VLMultipartReader::Sink sink;
    sink.beginPart = [&](const VLMultipartReader::Headers &headers) {
        received.types.push_back(VLMultipartReader::header(headers, "content-type"));
        // Opens an empty body at once, so a part without data still yields an entry.
        received.bodies.emplace_back();
        return true;
    };
    sink.partData = [&](const char *data, size_t size) {
        // One body may come in several calls, so the data is appended. back() relies on beginPart
        // having run before.
        received.bodies.back().append(data, size);
        return true;
    };
    VLMultipartReader reader(boundary, sink);
    bool fed = true;
    // The last piece is cut to what is left: 20 bytes in chunks of 7 go in as 7, 7 and 6. A false
    // from feed() ends the loop.
    for (size_t at = 0; at < stream.size() && fed; at += chunk)
        fed = reader.feed(stream.data() + at, std::min(chunk, stream.size() - at));
    // finish() is called only if every piece was taken; it is where a stream that simply ends too
    // early gets reported.
    received.ok = fed && reader.finish();
    received.error = reader.error();
    return received;
}

// The line break after the body belongs to the next delimiter, not to the body, so "first" is
// expected back without it.
std::string part(const std::string &body, const std::string &type = "application/dicom")
{
    return "--b0undary\r\nContent-Type: " + type + "\r\n\r\n" + body + "\r\n";
}

// An empty error marks a case that must succeed. Only then are the bodies compared, so failing
// cases leave them empty even when a part completes before the error.
struct StreamCase {
    const char *name;
    std::string stream;
    std::vector<std::string> bodies; // when ok
    std::string error;               // a part of the error text when not ok
};

std::vector<StreamCase> streamCases()
{
    // The length is explicit because the text starts with a NUL, where the plain constructor would
    // stop. It holds a near miss: a line break, two dashes and the boundary with only its last
    // letter replaced.
    const std::string binary("\0\r\n-\r\n--b0undar\xff\r\n--\0", 20);
    const std::string close = "--b0undary--\r\n";
    return {
        {"two parts", part("first") + part("second") + close, {"first", "second"}, ""},
        {"preamble and epilogue", "preamble text\r\n" + part("x") + close + "epilogue", {"x"}, ""},
        {"delimiter look-alikes inside a body", part(binary) + close, {binary}, ""},
        {"empty body", part("") + part("y") + close, {"", "y"}, ""},
        {"part without headers", "--b0undary\r\n\r\nbare\r\n" + close, {"bare"}, ""},
        {"padding after a delimiter", "--b0undary  \t\r\nContent-Type: a\r\n\r\nz\r\n" + close, {"z"}, ""},
        {"wrong boundary", "--other\r\nContent-Type: a\r\n\r\nbody\r\n--other--\r\n", {}, "never shows its boundary"},
        {"truncated final part", part("first") + "--b0undary\r\nContent-Type: a\r\n\r\nhalf of it", {},
         "truncated: it ends without its closing delimiter, after 1 complete"},
        {"no closing delimiter", part("first") + part("second"), {}, "after 1 complete part"},
        {"oversized part headers", "--b0undary\r\nX-Big: " + std::string(20000, 'h') + "\r\n\r\nbody\r\n" + close, {},
         "headers longer than 16 KiB"},
        {"garbage after a delimiter", "--b0undary!!\r\n\r\nbody\r\n" + close, {}, "not followed by a line break"},
    };
}

} // namespace

TEST(MultipartReader, SameOutcomeWhateverTheChunkSize)
{
    // The last chunk size is the stream's own length, which gives a single feed() as the reference
    // beside the split ones.
    for (const StreamCase &c : streamCases()) {
        // 13 and 64 also cover a delimiter split between the held tail and a chunk
        // long enough to be read in place.
        for (size_t chunk : {size_t(1), size_t(7), size_t(13), size_t(64), c.stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            const Received received = read("b0undary", c.stream, chunk);
            if (c.error.empty()) {
                EXPECT_TRUE(received.ok) << received.error;
                EXPECT_EQ(received.bodies, c.bodies);
            } else {
                EXPECT_FALSE(received.ok);
                // Only a fragment of the message is compared, but it must appear at each chunk
                // size.
                EXPECT_NE(received.error.find(c.error), std::string::npos) << received.error;
            }
        }
    }
}

TEST(MultipartReader, PartHeadersReachTheSink)
{
    // The closing delimiter has no line break after it here, and the stream must still count as
    // complete.
    const Received received = read("b0undary", part("a", "application/dicom") + part("b", "text/plain") +
                                                   "--b0undary--", 5);
    ASSERT_TRUE(received.ok) << received.error;
    EXPECT_EQ(received.types, (std::vector<std::string>{"application/dicom", "text/plain"}));
}

TEST(MultipartReader, SinkCanStopTheStream)
{
    VLMultipartReader::Sink sink;
    // Only endPart is set; the reader must cope with the other callbacks missing.
    sink.endPart = [] { return false; };
    VLMultipartReader reader("b0undary", sink);
    const std::string stream = part("a") + part("b") + "--b0undary--";
    EXPECT_FALSE(reader.feed(stream.data(), stream.size()));
    EXPECT_TRUE(reader.sinkStopped());
    // The part whose endPart returned false still counts as completed, and the second part, though
    // in the same feed(), is not.
    EXPECT_EQ(reader.partsCompleted(), 1u);
}

TEST(MultipartReader, BoundaryFromContentType)
{
    // A quoted value may hold semicolons and equals signs, so splitting at each ";" would fail
    // rows two and three. The parameter's name matches in any case, and an empty or unclosed value
    // counts as no boundary.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"multipart/related; type=\"application/dicom\"; boundary=abc123", "abc123"},
        {"multipart/related; boundary=\"quoted; with=odd chars\"; type=application/dicom", "quoted; with=odd chars"},
        {"multipart/related;type=\"application/dicom; transfer-syntax=*\";BOUNDARY=Xy", "Xy"},
        {"multipart/related; type=\"application/dicom\"", std::nullopt},
        {"multipart/related; boundary=\"\"", std::nullopt},
        {"multipart/related; boundary=\"unclosed", std::nullopt},
        {"application/dicom", std::nullopt},
    };
    for (const auto &[contentType, boundary] : cases)
        EXPECT_EQ(VLMultipartReader::boundaryFrom(contentType), boundary) << contentType;
}
