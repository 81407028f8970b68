#include "VLEncapsulatedCheck.h"

#include "VLFrameHeader.h"
#include "VLRleHeader.h"
#include "VLTransferSyntax.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <algorithm>

namespace {

enum class Family { Jpeg, Jpeg2000, Rle, Other };

Family familyOf(const std::string &xfer)
{
    // JPEG processes and JPEG-LS share the marker layout up to the frame header.
    if (xfer.rfind("1.2.840.10008.1.2.4.5", 0) == 0 || xfer.rfind("1.2.840.10008.1.2.4.6", 0) == 0 ||
        xfer == "1.2.840.10008.1.2.4.70" || xfer == "1.2.840.10008.1.2.4.80" || xfer == "1.2.840.10008.1.2.4.81")
        return Family::Jpeg;
    // HTJ2K codestreams open with the same SIZ segment.
    if (xfer == "1.2.840.10008.1.2.4.90" || xfer == "1.2.840.10008.1.2.4.91" || VLTransferSyntax::isHtj2k(xfer))
        return Family::Jpeg2000;
    if (xfer == "1.2.840.10008.1.2.5")
        return Family::Rle;
    return Family::Other;
}

// Frame headers sit at the start of the data, after at most some marker
// segments or boxes; this much is read to find one.
constexpr size_t firstSearchBytes = 4096;
constexpr size_t headerSearchBytes = 1 << 20;

std::string describe(uint64_t columns, uint64_t rows, uint64_t samples)
{
    return std::to_string(columns) + " x " + std::to_string(rows) + " x " + std::to_string(samples);
}

} // namespace

std::string VLEncapsulatedCheck::check(DcmDataset &dataset, DcmPixelSequence &sequence, const std::string &xfer,
                                       const std::string &xferName, const Declared &declared)
{
    const std::string frames = checkFrameCount(dataset, sequence);
    if (!frames.empty())
        return frames;
    switch (familyOf(xfer)) {
    case Family::Jpeg:
        return checkFrameHeader(sequence, false, xferName, declared);
    case Family::Jpeg2000:
        return checkFrameHeader(sequence, true, xferName, declared);
    case Family::Rle:
        return checkRleHeader(sequence, declared);
    case Family::Other:
        break;
    }
    return {};
}

// Every frame starts a fragment of its own, so a sequence holding fewer
// fragments than Number of Frames cannot hold the frames.
std::string VLEncapsulatedCheck::checkFrameCount(DcmDataset &dataset, DcmPixelSequence &sequence)
{
    const unsigned long items = sequence.card();
    const unsigned long fragments = items > 0 ? items - 1 : 0;
    if (fragments == 0)
        return "Pixel Data holds no compressed fragment";
    Sint32 frames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
        frames = 1;
    if (static_cast<unsigned long>(frames) > fragments)
        return "Number of Frames is " + std::to_string(frames) + " but Pixel Data holds only " +
               std::to_string(fragments) + " fragment" + (fragments == 1 ? "" : "s");
    return {};
}

std::string VLEncapsulatedCheck::checkFrameHeader(DcmPixelSequence &sequence, bool jpeg2000,
                                                  const std::string &xferName, const Declared &declared)
{
    // The header is nearly always within the first few hundred bytes; only
    // when it is not is the longer stretch read.
    std::optional<VLFrameSize> size;
    for (size_t limit : {firstSearchBytes, headerSearchBytes}) {
        const std::vector<uint8_t> bytes = leadingBytes(sequence, limit, false);
        size = jpeg2000 ? VLFrameHeader::readJpeg2000(bytes.data(), bytes.size())
                        : VLFrameHeader::readJpeg(bytes.data(), bytes.size());
        if (size || bytes.size() < limit)
            break;
    }
    if (!size)
        return "Pixel Data is still compressed (" + xferName + "): no frame header at the start of the data";
    if (size->width != declared.columns || size->height != declared.rows ||
        size->components != declared.samplesPerPixel)
        return "the compressed frame is " + describe(size->width, size->height, size->components) +
               " but Columns, Rows and Samples per Pixel say " +
               describe(declared.columns, declared.rows, declared.samplesPerPixel);
    return {};
}

// An RLE frame is exactly one fragment, starting with its segment table.
std::string VLEncapsulatedCheck::checkRleHeader(DcmPixelSequence &sequence, const Declared &declared)
{
    DcmPixelItem *fragment = nullptr;
    if (sequence.getItem(fragment, 1).bad() || !fragment)
        return "Pixel Data holds no compressed fragment";
    const std::vector<uint8_t> header = leadingBytes(sequence, VLRleHeader::headerBytes, true);
    if (header.size() < VLRleHeader::headerBytes)
        return "the RLE frame is shorter than its header";
    const uint32_t bytesPerSample = (declared.bitsAllocated + 7u) / 8u;
    const uint64_t pixels = static_cast<uint64_t>(declared.rows) * declared.columns;
    return VLRleHeader::check(header.data(), fragment->getLength(), declared.samplesPerPixel * bytesPerSample, pixels);
}

// The items are walked one after the other: looking each one up by its index
// would cost a walk from the start of the list every time, which a sequence
// of many tiny fragments turns into minutes.
std::vector<uint8_t> VLEncapsulatedCheck::leadingBytes(DcmPixelSequence &sequence, size_t limit,
                                                       bool firstFragmentOnly)
{
    std::vector<uint8_t> bytes;
    DcmObject *offsetTable = sequence.nextInContainer(nullptr);
    DcmObject *object = offsetTable ? sequence.nextInContainer(offsetTable) : nullptr;
    for (; object && bytes.size() < limit; object = sequence.nextInContainer(object)) {
        auto *item = static_cast<DcmPixelItem *>(object);
        const size_t wanted = std::min<size_t>(item->getLength(), limit - bytes.size());
        const size_t start = bytes.size();
        bytes.resize(start + wanted);
        if (wanted > 0 && item->getPartialValue(bytes.data() + start, 0, static_cast<Uint32>(wanted)).bad()) {
            bytes.resize(start);
            break;
        }
        if (firstFragmentOnly)
            break;
    }
    return bytes;
}
