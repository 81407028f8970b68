// Feeds arbitrary bytes, as one frame's HTJ2K codestream, through the HTJ2K
// decoder. The frame is the one the codestream's own header declares, when
// it can be read and is small, so the input gets past the checks against the
// DICOM attributes into OpenJPH; the first byte picks a reduced decode.

#include <htj2kcodec/hjdecode.h>

#include <cstdint>
#include <vector>

namespace {

// Frames larger than this are refused by the header check alone here; the
// fuzzer looks for faults in decoding, not for large allocations.
constexpr uint32_t largestSide = 1024;

HTJ2KFrameFormat formatFor(const HTJ2KHeader &header, uint8_t choice)
{
    HTJ2KFrameFormat format;
    format.columns = static_cast<Uint16>(header.width <= largestSide ? header.width : 16);
    format.rows = static_cast<Uint16>(header.height <= largestSide ? header.height : 16);
    format.samplesPerPixel = header.components == 3 ? 3 : 1;
    format.bitsAllocated = header.maxBitDepth > 8 ? 16 : 8;
    format.planar = (choice & 0x80) != 0;
    format.reduce = static_cast<Uint16>(choice & 0x03);
    if (format.reduce > header.decompositionLevels)
        format.reduce = header.decompositionLevels;
    return format;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const uint8_t *codestream = data + 1;
    const size_t length = size - 1;
    HTJ2KHeader header;
    if (HTJ2KHeader::read(codestream, length, header).bad())
        header = HTJ2KHeader();
    const HTJ2KFrameFormat format = formatFor(header, choice);
    if (format.columns == 0 || format.rows == 0)
        return 0;
    std::vector<uint8_t> frame(format.decodedBytes());
    (void)HTJ2KDecoder::decodeFrame(codestream, length, format, frame.data(), frame.size());
    return 0;
}
