/*
 * Decompresses through one loop, the decompress template, which works with either library by way
 * of two small engine classes. The loop reads compressed blocks, asks roomFor where the output
 * goes, lets the engine run one step and counts what came out until skip plus count bytes have
 * passed. A Step carries the input and output positions between loop and engine, so unread input
 * survives a restart at the end of a stream. An empty string means success; any other result is
 * the reason for failure.
 */
#include "VLDecompress.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Compressed bytes read at a time.
constexpr size_t blockSize = size_t{1} << 20;

// streamEnd closes one stream, not necessarily the data: another may follow in the same input.
enum class Status { going, streamEnd, failed };

// One step of a library's decompression: from the input it has, into the room
// it is given; both pointers and counts move on by what it did.
struct Step {
    const uint8_t *in;
    size_t inAvailable;
    uint8_t *out;
    size_t outRoom;
};

class Inflater {
public:
    static constexpr const char *name = "gzip";
    // 15 + 32: the largest window, and a gzip or zlib header, whichever it is.
    bool begin() { return started_ = inflateInit2(&stream_, 15 + 32) == Z_OK; }
    bool restart() { return inflateReset(&stream_) == Z_OK; }
    ~Inflater()
    {
        // An engine whose begin failed holds nothing to release, hence the flag.
        if (started_)
            inflateEnd(&stream_);
    }

    Status run(Step &step)
    {
        // The stream's pointers are set afresh on every call, so the Step is the one record of the
        // position. The narrowing casts lose nothing: input is at most one block and roomFor caps
        // the room at UINT_MAX.
        stream_.next_in = const_cast<Bytef *>(step.in);
        stream_.avail_in = static_cast<uInt>(step.inAvailable);
        stream_.next_out = step.out;
        stream_.avail_out = static_cast<uInt>(step.outRoom);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        step.in = stream_.next_in;
        step.inAvailable = stream_.avail_in;
        step.out = stream_.next_out;
        step.outRoom = stream_.avail_out;
        if (result == Z_STREAM_END)
            return Status::streamEnd;
        // A buffer error only says no progress was possible; the caller
        // notices that itself.
        return result == Z_OK || result == Z_BUF_ERROR ? Status::going : Status::failed;
    }
    // zlib does not set a message for every failure, for instance when a stream asks for a preset
    // dictionary.
    std::string message() const { return stream_.msg ? stream_.msg : "invalid data"; }

private:
    z_stream stream_{};
    bool started_ = false;
};

class Bunzipper {
public:
    static constexpr const char *name = "bzip2";
    bool begin() { return started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
    // libbz2 has no reset: a new stream needs a new start.
    bool restart()
    {
        BZ2_bzDecompressEnd(&stream_);
        stream_ = bz_stream{};
        // begin sets started_ again, so if the new start fails the destructor does not end a
        // stream that has already been ended.
        return begin();
    }
    ~Bunzipper()
    {
        if (started_)
            BZ2_bzDecompressEnd(&stream_);
    }

    Status run(Step &step)
    {
        stream_.next_in = const_cast<char *>(reinterpret_cast<const char *>(step.in));
        stream_.avail_in = static_cast<unsigned>(step.inAvailable);
        stream_.next_out = reinterpret_cast<char *>(step.out);
        stream_.avail_out = static_cast<unsigned>(step.outRoom);
        // The code is kept because libbz2 leaves no message text in the stream; message() reports
        // this number instead.
        result_ = BZ2_bzDecompress(&stream_);
        step.in = reinterpret_cast<const uint8_t *>(stream_.next_in);
        step.inAvailable = stream_.avail_in;
        step.out = reinterpret_cast<uint8_t *>(stream_.next_out);
        step.outRoom = stream_.avail_out;
        if (result_ == BZ_STREAM_END)
            return Status::streamEnd;
        return result_ == BZ_OK ? Status::going : Status::failed;
    }
    std::string message() const { return "libbz2 error " + std::to_string(result_); }

private:
    bz_stream stream_{};
    bool started_ = false;
    int result_ = BZ_OK;
};

std::string endedEarly(const char *name, const VLNrrdInput &input, uint64_t produced, uint64_t total)
{
    // A read of zero bytes can mean a failed read or the end of the data, so the input's own error
    // is asked for first.
    if (!input.error().empty())
        return std::string("the ") + name + " data cannot be read (" + input.error() + ")";
    return std::string("the ") + name + " data ends after " + std::to_string(produced) + " bytes, " +
           std::to_string(total) + " are needed";
}

// Where the next decompressed bytes go: a scratch block while the skipped
// bytes pass, then the caller's buffer, never more than is still needed.
std::pair<uint8_t *, size_t> roomFor(uint64_t produced, uint64_t skip, uint64_t total, std::vector<uint8_t> &scratch,
                                     uint8_t *out)
{
    // With skip at 1,500,000 and full steps, the rooms are 1,048,576 and then 451,424 bytes, so
    // the skipped part ends exactly where the caller's buffer begins.
    if (produced < skip)
        return {scratch.data(), static_cast<size_t>(std::min<uint64_t>(scratch.size(), skip - produced))};
    // Both libraries count room in an unsigned int, so a larger buffer is filled over several
    // steps.
    return {out + (produced - skip), static_cast<size_t>(std::min<uint64_t>(total - produced, UINT_MAX))};
}

template <typename Engine>
std::string decompress(const VLNrrdInput &input, uint64_t offset, uint64_t skip, uint8_t *out, uint64_t count)
{
    Engine engine;
    if (!engine.begin())
        return std::string(Engine::name) + " decompression cannot start";
    // Checked before the sum, which would wrap round to a small total and end the loop with the
    // buffer unfilled.
    if (count > UINT64_MAX - skip)
        return "its byte skip and sizes are too large";
    const uint64_t total = skip + count;
    std::vector<uint8_t> block(blockSize);
    // Without a skip roomFor never hands out the scratch block, so it can stay empty.
    std::vector<uint8_t> scratch(skip > 0 ? blockSize : 0);
    Step step{block.data(), 0, nullptr, 0};
    uint64_t produced = 0;
    while (produced < total) {
        // The block is refilled only once it is used up, as step.in points into it and a new read
        // would overwrite unread bytes.
        if (step.inAvailable == 0) {
            step.in = block.data();
            step.inAvailable = input.readAt(offset, block.data(), block.size());
            if (step.inAvailable == 0)
                return endedEarly(Engine::name, input, produced, total);
            offset += step.inAvailable;
        }
        const auto [target, room] = roomFor(produced, skip, total, scratch, out);
        step.out = target;
        step.outRoom = room;
        const size_t inBefore = step.inAvailable;
        const Status status = engine.run(step);
        // The engine lowers outRoom by what it wrote: a room of 1000 with 400 left adds 600.
        produced += room - step.outRoom;
        if (status == Status::failed)
            return std::string("the ") + Engine::name + " data is corrupt (" + engine.message() + ")";
        // If the first stream gives 300 of 500 bytes, the restarted engine takes the other 200
        // from the next one, starting at the input left in step. Once the total is reached no
        // restart is tried, so whatever follows the last needed stream does not matter.
        if (status == Status::streamEnd && produced < total && !engine.restart())
            return std::string(Engine::name) + " decompression cannot go on to the next stream";
        // Input left, room left, and nothing moved: the library is stuck.
        if (status == Status::going && step.inAvailable == inBefore && step.outRoom == room && inBefore > 0)
            return std::string("the ") + Engine::name + " data is corrupt (no progress)";
    }
    return "";
}

} // namespace

// start counts compressed bytes in the input, while skip and count are decompressed bytes. out
// must have room for count bytes; after a failure it may be partly filled.
std::string VLDecompress::gzip(const VLNrrdInput &input, uint64_t start, uint64_t skip, uint8_t *out, uint64_t count)
{
    return decompress<Inflater>(input, start, skip, out, count);
}

std::string VLDecompress::bzip2(const VLNrrdInput &input, uint64_t start, uint64_t skip, uint8_t *out, uint64_t count)
{
    return decompress<Bunzipper>(input, start, skip, out, count);
}
