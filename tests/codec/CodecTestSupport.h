#pragma once

// Helpers shared by the codec test files: direct calls into the decoder the
// way DCMTK makes them, and the bytes a decoded frame must hold.

#include "J2KFixture.h"

#include "kestrelcodec/djcodecd.h"
#include "kestrelcodec/djcparam.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcstack.h>

#include <cstring>
#include <string>
#include <vector>

namespace codectest {

using j2k::Bytes;

inline DcmPixelData *pixelDataOf(DcmItem &item)
{
    DcmElement *element = nullptr;
    if (item.findAndGetElement(DCM_PixelData, element).bad())
        return nullptr;
    return dynamic_cast<DcmPixelData *>(element);
}

inline DcmPixelSequence *pixelSequenceOf(DcmItem &item, E_TransferSyntax xfer = EXS_JPEG2000LosslessOnly)
{
    DcmPixelData *pixelData = pixelDataOf(item);
    DcmPixelSequence *sequence = nullptr;
    if (pixelData == nullptr || pixelData->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad())
        return nullptr;
    return sequence;
}

// The stack DCMTK hands to decode: the path from the dataset down to the
// pixel data element, which is on top.
inline DcmStack stackTo(std::initializer_list<DcmObject *> path)
{
    DcmStack stack;
    for (DcmObject *object : path)
        stack.push(object);
    return stack;
}

// Whole-dataset decode, called directly with the given parameter; the
// uncompressed array goes into `out`.
inline OFCondition decodeDirect(DcmItem &item, const DJPEG2KCodecParameter &parameter, DcmPixelData &out,
                                E_TransferSyntax xfer = EXS_JPEG2000LosslessOnly)
{
    DJPEG2KDecoder decoder;
    return decoder.decode(nullptr, pixelSequenceOf(item, xfer), out, &parameter,
                          stackTo({&item, pixelDataOf(item)}));
}

inline Bytes elementBytes(DcmElement &element)
{
    Uint8 *bytes = nullptr;
    if (element.getUint8Array(bytes).bad() || bytes == nullptr)
        return {};
    return Bytes(bytes, bytes + element.getLength());
}

// Bytes the decoder writes for one frame of the image: words in host order
// for one component above 8 bits, bytes otherwise; three components are
// interleaved (planar 0) or plane after plane (planar 1).
inline Bytes expectedFrame(const j2k::Image &image, int planar = 0)
{
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    Bytes out;
    if (image.planes.size() == 3) {
        out.resize(3 * pixels);
        for (size_t c = 0; c < 3; ++c)
            for (size_t i = 0; i < pixels; ++i)
                out[planar == 1 ? c * pixels + i : 3 * i + c] = static_cast<uint8_t>(image.planes[c][i]);
    } else if (image.precision > 8) {
        out.resize(2 * pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const uint16_t word = static_cast<uint16_t>(image.planes[0][i]);
            std::memcpy(out.data() + 2 * i, &word, 2);
        }
    } else {
        for (int32_t sample : image.planes[0])
            out.push_back(static_cast<uint8_t>(sample));
    }
    return out;
}

// A small image with a distinct value at every sample of every component.
inline j2k::Image testImage(uint32_t width, uint32_t height, size_t components, uint32_t precision,
                            bool isSigned, uint32_t seed = 0)
{
    j2k::Image image;
    image.width = width;
    image.height = height;
    image.precision = precision;
    image.isSigned = isSigned;
    const int64_t range = int64_t(1) << precision;
    const int64_t low = isSigned ? -(range / 2) : 0;
    for (size_t c = 0; c < components; ++c)
        image.planes.push_back(j2k::Image::plane(width, height, [&](uint32_t x, uint32_t y) {
            const int64_t v = (int64_t(y) * 7919 + int64_t(x) * 104729 + int64_t(c) * 31 + seed * 17) % range;
            return static_cast<int32_t>(low + v);
        }));
    // The extremes of the range, to catch sign and width mistakes.
    for (auto &plane : image.planes) {
        plane.front() = static_cast<int32_t>(low);
        plane.back() = static_cast<int32_t>(low + range - 1);
    }
    return image;
}

} // namespace codectest
