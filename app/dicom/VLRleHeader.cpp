/*
 * Decides from the header bytes and the declared sizes alone whether an RLE frame can hold its
 * segments, and returns the first reason against it or an empty text.
 */
#include "VLRleHeader.h"

namespace {

uint32_t littleEndian32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

std::string VLRleHeader::check(const uint8_t *header, uint64_t frameLength, uint32_t segments, uint64_t pixels)
{
    if (frameLength < headerBytes)
        return "the RLE frame is shorter than its header";
    // Fifteen 4-byte starts after the 4-byte count fill the 64 bytes exactly, so this limit keeps
    // the loop's reads inside the header.
    if (segments == 0 || segments > maxSegments)
        return "an RLE frame cannot hold " + std::to_string(segments) + " segments";
    const uint32_t stored = littleEndian32(header);
    if (stored != segments)
        return "the RLE header holds " + std::to_string(stored) + " segments, the image attributes need " +
               std::to_string(segments);
    for (uint32_t s = 0; s < segments; ++s) {
        const uint64_t start = littleEndian32(header + 4 + 4 * s);
        const uint64_t end = s + 1 < segments ? littleEndian32(header + 8 + 4 * s) : frameLength;
        if (start < headerBytes || start > end || end > frameLength)
            return "RLE segment " + std::to_string(s + 1) + " lies outside the frame";
        // For 262144 pixels a segment of 4096 bytes just passes, as 4096 * 64 is equal; one of
        // 4095 is refused.
        if ((end - start) * bestExpansion < pixels)
            return "RLE segment " + std::to_string(s + 1) + " of " + std::to_string(end - start) +
                   " bytes cannot hold " + std::to_string(pixels) + " pixels";
    }
    return {};
}
