#include "VLFrameHeader.h"

namespace {

uint16_t bigEndian16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t bigEndian32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint64_t bigEndian64(const uint8_t *p) { return static_cast<uint64_t>(bigEndian32(p)) << 32 | bigEndian32(p + 4); }

// Start-of-frame markers: C0-CF except DHT (C4), JPG (C8) and DAC (CC), and
// JPEG-LS's SOF55 (F7).
bool isStartOfFrame(uint8_t marker)
{
    if (marker == 0xF7)
        return true;
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool hasNoLength(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

constexpr uint32_t boxCodestream = 0x6A703263; // 'jp2c'
constexpr uint32_t boxSignature = 0x6A502020;  // 'jP  '

} // namespace

std::optional<VLFrameSize> VLFrameHeader::readJpeg(const uint8_t *bytes, size_t length)
{
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    size_t at = 2;
    while (at + 2 <= length) {
        if (bytes[at] != 0xFF)
            return std::nullopt;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        at += 2;
        if (hasNoLength(marker))
            continue;
        // The scan or the end of the image before any frame header: not a frame.
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || at + 2 > length)
            return std::nullopt;
        const uint16_t segment = bigEndian16(bytes + at);
        if (segment < 2 || at + segment > length)
            return std::nullopt;
        // Frame header: length, precision, lines, samples per line, components.
        if (isStartOfFrame(marker)) {
            if (segment < 8)
                return std::nullopt;
            return VLFrameSize{bigEndian16(bytes + at + 5), bigEndian16(bytes + at + 3), bytes[at + 7]};
        }
        at += segment;
    }
    return std::nullopt;
}

std::optional<VLFrameSize> VLFrameHeader::readJpeg2000(const uint8_t *bytes, size_t length)
{
    if (length >= 8 && bigEndian32(bytes) == 12 && bigEndian32(bytes + 4) == boxSignature)
        return readJp2Boxes(bytes, length);
    return readCodestream(bytes, length);
}

std::optional<VLFrameSize> VLFrameHeader::readCodestream(const uint8_t *bytes, size_t length)
{
    // SOC, then SIZ: length, capabilities, Xsiz, Ysiz, XOsiz, YOsiz, four
    // tile numbers, Csiz. The image area runs from the offsets to the sizes.
    constexpr size_t sizEnd = 4 + 2 + 2 + 8 * 4 + 2;
    if (length < sizEnd || bigEndian16(bytes) != 0xFF4F || bigEndian16(bytes + 2) != 0xFF51)
        return std::nullopt;
    const uint32_t xsiz = bigEndian32(bytes + 8), ysiz = bigEndian32(bytes + 12);
    const uint32_t xosiz = bigEndian32(bytes + 16), yosiz = bigEndian32(bytes + 20);
    if (xosiz > xsiz || yosiz > ysiz)
        return std::nullopt;
    return VLFrameSize{xsiz - xosiz, ysiz - yosiz, bigEndian16(bytes + 40)};
}

std::optional<uint32_t> VLFrameHeader::readJpeg2000Levels(const uint8_t *bytes, size_t length)
{
    if (length < 4 || bigEndian16(bytes) != 0xFF4F)
        return std::nullopt;
    // Every main header segment after SOC carries its length; tile-parts start at SOT.
    size_t at = 2;
    while (at + 4 <= length) {
        const uint16_t marker = bigEndian16(bytes + at);
        const size_t segment = bigEndian16(bytes + at + 2);
        if (marker == 0xFF90 || (marker & 0xFF00) != 0xFF00 || segment < 2)
            return std::nullopt;
        // COD: length, Scod, progression, layers (2), colour transform, levels.
        if (marker == 0xFF52)
            return at + 9 < length && segment >= 8 ? std::optional<uint32_t>(bytes[at + 9]) : std::nullopt;
        at += 2 + segment;
    }
    return std::nullopt;
}

// Walks the top-level boxes to the codestream box. A box's length counts its
// own header; 1 means a 64-bit length follows, 0 that the box runs to the end.
std::optional<VLFrameSize> VLFrameHeader::readJp2Boxes(const uint8_t *bytes, size_t length)
{
    size_t at = 0;
    while (at + 8 <= length) {
        uint64_t boxLength = bigEndian32(bytes + at);
        const uint32_t type = bigEndian32(bytes + at + 4);
        size_t header = 8;
        if (boxLength == 1) {
            if (at + 16 > length)
                return std::nullopt;
            boxLength = bigEndian64(bytes + at + 8);
            header = 16;
        } else if (boxLength == 0) {
            boxLength = length - at;
        }
        if (boxLength < header)
            return std::nullopt;
        if (type == boxCodestream)
            return readCodestream(bytes + at + header, length - at - header);
        if (boxLength > length - at)
            return std::nullopt;
        at += static_cast<size_t>(boxLength);
    }
    return std::nullopt;
}
