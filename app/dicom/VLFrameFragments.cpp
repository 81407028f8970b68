#include "VLFrameFragments.h"

#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <algorithm>

namespace {

constexpr size_t leadingBytes = 8;

} // namespace

bool VLFrameFragments::opensCodestream(const uint8_t *bytes, size_t size)
{
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) // JPEG and JPEG-LS: start of image
        return true;
    if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0x4F && bytes[2] == 0xFF && bytes[3] == 0x51)
        return true; // JPEG 2000 codestream: start of codestream, then the image size segment
    static const uint8_t jp2[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    if (size >= 8) {
        for (size_t i = 0; i < 8; ++i)
            if (bytes[i] != jp2[i])
                return false;
        return true;
    }
    return false;
}

std::vector<uint32_t> VLFrameFragments::startItems(DcmPixelSequence &sequence, uint32_t frames, DcmFileCache *cache)
{
    const unsigned long items = sequence.card();
    if (frames <= 1 || items <= frames + 1ul)
        return {};
    DcmPixelItem *table = nullptr;
    if (sequence.getItem(table, 0).bad() || !table || table->getLength() > 0)
        return {};
    // The items are walked one after the other: looking each up by its index
    // would walk the list from its start every time.
    std::vector<uint32_t> starts;
    uint32_t index = 0;
    for (DcmObject *item = sequence.nextInContainer(nullptr); item; item = sequence.nextInContainer(item), ++index) {
        if (index == 0)
            continue; // the empty offset table
        auto *fragment = static_cast<DcmPixelItem *>(item);
        uint8_t bytes[leadingBytes] = {};
        const Uint32 size = std::min<Uint32>(fragment->getLength(), leadingBytes);
        if (size == 0 || fragment->getPartialValue(bytes, 0, size, cache).bad())
            continue;
        if (opensCodestream(bytes, size)) {
            if (starts.size() == frames)
                return {}; // more starts than frames: the marks cannot be trusted
            starts.push_back(index);
        }
    }
    if (starts.size() != frames || starts.front() != 1)
        return {};
    return starts;
}
