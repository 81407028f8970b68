/*
 * Decodes a payload in a fixed order. layoutOf works out the sample count and byte size from the
 * header, placeOf finds the starting offset and turns down inputs that are too small, and only
 * then does decode allocate buffers and run the decoder for the encoding. Decoded bytes are still
 * in the file's sample type, so they are swapped to host order where needed and narrowed to 16
 * bits; native int16 data skips both steps. A failure at any step is passed up as a reason, and
 * samples are handed out only at the very end.
 */
#include "VLNrrdPayload.h"

#include "VLDecompress.h"
#include "VLHugePages.h"
#include "VLNrrdFields.h"
#include "VLNrrdText.h"
#include "VLSampleNarrowing.h"

#include <algorithm>
#include <vector>

namespace {

// Deflate never expands more than 1032 times; a gzip payload that would have
// to is too short for its volume, whatever it holds.
constexpr uint64_t deflateRatio = 1032;

struct Layout {
    VLSampleType type;
    VLNrrdEncoding encoding;
    uint64_t count;     // samples
    uint64_t fileBytes; // bytes they take in the file's type
};

VLFailure failure(std::string reason) { return VLFailure{std::move(reason)}; }

VLResult<Layout> layoutOf(const NRRDfmt &record)
{
    // A record without a type is read as short, and one without an encoding as raw.
    const auto type = VLNrrdFields::sampleType(record.type.empty() ? "short" : record.type);
    const auto encoding = VLNrrdFields::encoding(record.encoding.empty() ? "raw" : record.encoding);
    const std::optional<uint64_t> volumeBytes = record.sampleBytes();
    if (!type || !encoding || !volumeBytes)
        return failure("its header was not checked");
    // sampleBytes measures the volume in 16-bit samples, so half of it is the sample count. A
    // volume of 2000 bytes has 1000 samples, which take 4000 bytes in a float32 file.
    Layout layout{*type, *encoding, *volumeBytes / 2, 0};
    // The size tests and the buffer all build on this product, so it must neither wrap nor exceed
    // what size_t can hold.
    if (__builtin_mul_overflow(layout.count, uint64_t(vlSampleSize(*type)), &layout.fileBytes) ||
        layout.fileBytes > SIZE_MAX)
        return failure("its sizes are too large");
    return layout;
}

// The offset after lineSkip line feeds from start on.
VLResult<uint64_t> afterLines(const VLNrrdInput &input, uint64_t start, int64_t lineSkip, const std::string &where)
{
    // Without a line skip the loop never runs, so no block is allocated and start is returned as
    // it is.
    std::vector<char> block(lineSkip > 0 ? size_t{1} << 16 : 0);
    int64_t lines = 0;
    uint64_t offset = start;
    while (lines < lineSkip) {
        const size_t got = input.readAt(offset, block.data(), block.size());
        if (got == 0)
            return failure("its line skip of " + std::to_string(lineSkip) + " passes the end of " + where);
        // Stops right behind the last line feed wanted: for "a\nb\nc" and a skip of 2, offset ends
        // 4 bytes past start, at the c. It moves only over bytes that were read, so it cannot pass
        // the end of the input.
        for (size_t i = 0; i < got && lines < lineSkip; ++i, ++offset)
            lines += block[i] == '\n';
    }
    return offset;
}

// Where the samples of a raw, ascii or hex payload start: after the byte
// skip, or for a skip of -1 (raw only) the last bytes of the input.
VLResult<uint64_t> afterBytes(const NRRDfmt &record, const Layout &layout, const VLNrrdInput &input, uint64_t start,
                              const std::string &where)
{
    if (record.byteSkip == -1) {
        if (layout.encoding != VLNrrdEncoding::raw)
            return failure("its byte skip of -1 is only read with raw encoding");
        if (input.size() - start < layout.fileBytes)
            return failure(where + " holds " + std::to_string(input.size() - start) + " bytes, " +
                           std::to_string(layout.fileBytes) + " are needed");
        // With 1000 bytes of input and 600 needed, the samples start at 400. The test above makes
        // sure that this does not reach back before start, where the header or skipped lines lie.
        return input.size() - layout.fileBytes;
    }
    // A negative skip other than -1 becomes a huge number in the cast and is refused here too.
    if (uint64_t(record.byteSkip) > input.size() - start)
        return failure("its byte skip of " + std::to_string(record.byteSkip) + " passes the end of " + where + " (" +
                       std::to_string(input.size() - start) + " bytes)");
    return start + uint64_t(record.byteSkip);
}

// Why the input cannot hold the payload, before anything is allocated; empty
// when it may.
std::string tooShort(const Layout &layout, uint64_t available, uint64_t skip, const std::string &where)
{
    const uint64_t n = layout.fileBytes;
    switch (layout.encoding) {
    case VLNrrdEncoding::raw:
        if (available < n)
            return where + " holds " + std::to_string(available) + " bytes, " + std::to_string(n) + " are needed";
        break;
    case VLNrrdEncoding::hex:
        // Each byte takes two digits. Halving what is available avoids doubling n, which could
        // overflow, and also guarantees that the decoder's own count of 2 * n digits fits.
        if (available / 2 < n)
            return where + " holds " + std::to_string(available) + " bytes, too few for " + std::to_string(n) +
                   " bytes written as hex";
        break;
    case VLNrrdEncoding::ascii:
        // n values need at least a digit each and a separator between them. For 3 values, 3 bytes
        // give 3 / 2 = 1, which is below 2, and are refused; 4 bytes pass this rough test, and the
        // decoder then reports the missing value.
        if (available / 2 < layout.count - 1 || available == 0)
            return where + " holds " + std::to_string(available) + " bytes, too few for " +
                   std::to_string(layout.count) + " values written as text";
        break;
    case VLNrrdEncoding::gzip:
        // Skipped bytes have to be decompressed too, so they count. If both come to 1032000 bytes,
        // the quotient is 1000: an input of 999 bytes is refused, one of 1000 goes on to the
        // decoder.
        if (available < UINT64_MAX / deflateRatio && (n + skip) / deflateRatio > available)
            return "the gzip data in " + where + " holds " + std::to_string(available) +
                   " bytes, too few to expand to the " + std::to_string(n) + " bytes needed";
        break;
    // No size test is made for bzip2, so a stream that is too short shows only while it is
    // decoded.
    case VLNrrdEncoding::bzip2: break;
    }
    return "";
}

// Fills out with layout.fileBytes bytes and returns why not, or empty. skip matters to the
// compressed encodings only; for the others placeOf has already added the byte skip to offset.
std::string decodeInto(const Layout &layout, const VLNrrdInput &input, uint64_t offset, uint64_t skip, uint8_t *out)
{
    switch (layout.encoding) {
    case VLNrrdEncoding::raw:
        if (input.readAt(offset, out, layout.fileBytes) != layout.fileBytes)
            return "the data cannot be read" + (input.error().empty() ? "" : " (" + input.error() + ")");
        return "";
    case VLNrrdEncoding::gzip: return VLDecompress::gzip(input, offset, skip, out, layout.fileBytes);
    case VLNrrdEncoding::bzip2: return VLDecompress::bzip2(input, offset, skip, out, layout.fileBytes);
    case VLNrrdEncoding::ascii: return VLNrrdText::ascii(input, offset, layout.type, out, layout.count);
    case VLNrrdEncoding::hex: return VLNrrdText::hex(input, offset, out, layout.fileBytes);
    }
    return "its encoding is not read";
}

bool hostIsBigEndian() { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__; }

void swapBytes(uint8_t *bytes, uint64_t count, size_t size)
{
    // Reverses each sample on its own: with a size of 4, the bytes 01 02 03 04 become 04 03 02 01.
    for (uint64_t i = 0; i < count; ++i, bytes += size)
        std::reverse(bytes, bytes + size);
}

// Where decoding starts in the input and how many decompressed bytes it
// passes over first.
struct Place {
    uint64_t offset;
    uint64_t skip;
};

VLResult<Place> placeOf(const NRRDfmt &record, const Layout &layout, const VLNrrdInput &input, uint64_t start,
                        const std::string &where)
{
    const bool compressed = layout.encoding == VLNrrdEncoding::gzip || layout.encoding == VLNrrdEncoding::bzip2;
    // Every later size is taken as input.size() minus an offset, which would wrap if start lay
    // past the end.
    if (start > input.size())
        return failure(where + " ends before its samples start");
    // Lines are skipped before bytes, and for compressed payloads too, where they are lines of the
    // file as stored.
    VLResult<uint64_t> offset = afterLines(input, start, record.lineSkip, where);
    if (offset.ok() && !compressed)
        offset = afterBytes(record, layout, input, offset.value(), where);
    if (!offset.ok())
        return offset.failure();
    if (compressed && record.byteSkip < 0)
        return failure("its byte skip of -1 is only read with raw encoding");
    // Compressed payloads skip bytes of what they decompress to.
    const Place place{offset.value(), compressed ? uint64_t(record.byteSkip) : 0};
    if (const std::string problem = tooShort(layout, input.size() - place.offset, place.skip, where);
        !problem.empty())
        return failure(problem);
    return place;
}

} // namespace

VLResult<VLNrrdSamples> VLNrrdPayload::decode(const NRRDfmt &record, const VLNrrdInput &input, uint64_t start,
                                              const std::string &where)
{
    const VLResult<Layout> layout = layoutOf(record);
    if (!layout.ok())
        return layout.failure();
    const Layout &l = layout.value();
    const VLResult<Place> place = placeOf(record, l, input, start, where);
    if (!place.ok())
        return place.failure();

    const size_t sampleSize = vlSampleSize(l.type);
    // Ascii values are stored in host order already, and single bytes have no order. Hex digits
    // spell out the file's bytes, so they are swapped just like raw ones.
    const bool swap = sampleSize > 1 && l.encoding != VLNrrdEncoding::ascii && record.bigEndian != hostIsBigEndian();
    std::shared_ptr<VLBytes> volume = VLBytes::allocate(size_t(l.count * 2));
    // Native 16-bit samples go straight into the volume's buffer.
    const bool direct = l.type == VLSampleType::int16 && !swap;
    // When direct, both pointers share one buffer and the decoder writes the result itself.
    // Otherwise the file's samples need their own buffer of fileBytes, which for float64 is four
    // times the volume's.
    std::shared_ptr<VLBytes> file = direct ? volume : VLBytes::allocate(size_t(l.fileBytes));
    if (!volume || !file)
        return VLFailure{"not enough memory for its samples", true};
    VLHugePages::advise(volume->mutableData(), volume->size());
    if (!direct)
        VLHugePages::advise(file->mutableData(), file->size());
    const std::string problem = decodeInto(l, input, place.value().offset, place.value().skip, file->mutableData());
    if (!problem.empty())
        return failure(problem + " (" + where + ")");
    // Must come before narrowing, which reads the samples as host numbers.
    if (swap)
        swapBytes(file->mutableData(), l.count, sampleSize);
    VLNrrdSamples samples;
    // Direct samples keep their values, so the map and the count of non-finite samples stay at
    // their defaults.
    if (!direct) {
        const VLSampleNarrowing::Result narrowed = VLSampleNarrowing::narrow(
            l.type, file->data(), l.count, reinterpret_cast<int16_t *>(volume->mutableData()));
        samples.map = narrowed.map;
        samples.nonFinite = narrowed.nonFinite;
    }
    samples.data = std::move(volume);
    return samples;
}
