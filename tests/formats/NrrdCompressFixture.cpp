/*
 * Compresses a whole byte string in memory with one library call, into a buffer sized beforehand
 * for the worst case, so no loop has to drain the output. Both functions cut the result to the
 * bytes really written and give an empty string when the library reports a failure.
 */
#include "NrrdCompressFixture.h"

#include <bzlib.h>
#include <zlib.h>

#include <vector>

std::string NrrdCompressFixture::gzip(const std::string &bytes)
{
    z_stream stream{};
    // 15 + 16: the largest window, with a gzip header rather than a zlib one.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The bound depends on the settings of the stream, so it can only be asked for after
    // deflateInit2. The single Z_FINISH call below reaches Z_STREAM_END only if the whole output
    // fits.
    std::vector<unsigned char> out(deflateBound(&stream, bytes.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const size_t size = out.size() - stream.avail_out;
    deflateEnd(&stream);
    return result == Z_STREAM_END ? std::string(reinterpret_cast<const char *>(out.data()), size) : std::string();
}

std::string NrrdCompressFixture::bzip2(const std::string &bytes)
{
    // Input that does not compress grows a little: 4096 bytes get 4096 + 40 + 600 = 4736 bytes of
    // room.
    std::vector<char> out(bytes.size() + bytes.size() / 100 + 600);
    // Goes in as the room available and comes back as the length written.
    auto size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char *>(bytes.data()),
                                 static_cast<unsigned>(bytes.size()), 9, 0, 0) != BZ_OK)
        return {};
    return std::string(out.data(), size);
}
