/*
 * Joins one frame's fragments in two walks over the pixel sequence: the first adds up their
 * lengths, so the limit is checked and the buffer sized before data is copied, and the second
 * copies them. itemRange first settles which items belong to the frame, from the counts alone
 * where they suffice, then from the basic offset table, then from a scan for codestream starts.
 * The scan's result stays in the caller's `starts`, which must therefore belong to this one
 * sequence. Item 0 is the offset table, so fragments are numbered from 1.
 */
#include "VLFrameBytes.h"

#include "VLFrameFragments.h"

#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

namespace {

// Offsets in the basic offset table count each item's tag and length too.
constexpr uint64_t itemHeaderBytes = 8;

// The items are walked one after the other: looking each up by its index
// would walk the list from its start every time.
template <typename F>
void forEachItem(DcmPixelSequence &sequence, F f)
{
    // The callback sees the offset table as index 0 and ends the walk by returning false.
    uint32_t index = 0;
    for (DcmObject *item = sequence.nextInContainer(nullptr); item; item = sequence.nextInContainer(item), ++index)
        if (!f(index, *static_cast<DcmPixelItem *>(item)))
            return;
}

} // namespace

std::string VLFrameBytes::read(DcmPixelSequence &sequence, uint32_t frame, uint32_t frames,
                               std::optional<std::vector<uint32_t>> &starts, DcmFileCache *cache, uint64_t largest,
                               std::vector<uint8_t> &bytes)
{
    bytes.clear();
    const unsigned long items = sequence.card();
    // Five items mean four fragments; the test keeps an empty sequence from wrapping below zero.
    const unsigned long fragments = items > 0 ? items - 1 : 0;
    if (frames < 1)
        frames = 1;
    if (fragments < frames)
        return "Number of Frames is " + std::to_string(frames) + " but Pixel Data holds only " +
               std::to_string(fragments) + " fragment" + (fragments == 1 ? "" : "s");
    if (frame >= frames)
        return "frame " + std::to_string(frame + 1) + " is past Number of Frames";
    uint32_t first = 0, end = 0;
    if (!itemRange(sequence, frame, frames, starts, cache, first, end))
        return "the fragments of frame " + std::to_string(frame + 1) + " cannot be told apart";
    // Summed in 64 bits, since several 32-bit lengths could overflow a 32-bit total.
    uint64_t total = 0;
    forEachItem(sequence, [&](uint32_t index, DcmPixelItem &item) {
        if (index >= first && index < end)
            total += item.getLength();
        return index + 1 < end;
    });
    if (total > largest)
        return "frame " + std::to_string(frame + 1) + " has " + std::to_string(total) +
               " compressed bytes, more than the limit of " + std::to_string(largest);
    bytes.resize(total);
    uint64_t written = 0;
    bool readable = true;
    forEachItem(sequence, [&](uint32_t index, DcmPixelItem &item) {
        const Uint32 length = item.getLength();
        // Empty fragments are legal members of the range but have nothing to read.
        if (index >= first && index < end && length > 0) {
            readable = item.getPartialValue(bytes.data() + written, 0, length, cache).good();
            written += length;
        }
        return readable && index + 1 < end;
    });
    if (!readable || written != total)
        return "Pixel Data cannot be read";
    // DICOM pads odd-length values with a zero byte; it is not codestream data.
    if (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
    return {};
}

bool VLFrameBytes::itemRange(DcmPixelSequence &sequence, uint32_t frame, uint32_t frames,
                             std::optional<std::vector<uint32_t>> &starts, DcmFileCache *cache, uint32_t &first,
                             uint32_t &end)
{
    const uint32_t items = static_cast<uint32_t>(sequence.card());
    if (frames == 1) {
        first = 1;
        end = items;
        return true;
    }
    // One fragment per frame, after the offset table: frame 2 is item 3.
    if (items == frames + 1) {
        first = frame + 1;
        end = first + 1;
        return true;
    }
    if (rangeFromOffsetTable(sequence, frame, frames, first, end))
        return true;
    // Kept even when the scan finds nothing: an empty list still counts as a result, so later
    // frames do not repeat a walk over all fragments.
    if (!starts)
        starts = VLFrameFragments::startItems(sequence, frames, cache);
    // More than one frame is certain here, so the empty list of a failed scan ends up refused too.
    if (starts->size() != frames)
        return false;
    first = (*starts)[frame];
    end = frame + 1 < frames ? (*starts)[frame + 1] : items;
    return first < end;
}

bool VLFrameBytes::rangeFromOffsetTable(DcmPixelSequence &sequence, uint32_t frame, uint32_t frames, uint32_t &first,
                                        uint32_t &end)
{
    DcmPixelItem *table = nullptr;
    // The table needs exactly one 4-byte entry per frame; an empty one fails here, which sends
    // itemRange on to the scan.
    if (sequence.getItem(table, 0).bad() || !table || table->getLength() != 4ull * frames)
        return false;
    Uint8 *entries = nullptr;
    if (table->getUint8Array(entries).bad() || !entries)
        return false;
    auto offsetOf = [entries](uint32_t n) {
        const Uint8 *entry = entries + 4ull * n; // little endian
        return uint64_t(entry[0]) | uint64_t(entry[1]) << 8 | uint64_t(entry[2]) << 16 | uint64_t(entry[3]) << 24;
    };
    const uint64_t wantedStart = offsetOf(frame);
    const bool last = frame + 1 == frames;
    const uint64_t wantedEnd = last ? 0 : offsetOf(frame + 1);
    // The last frame has no following entry, so its end counts as found and is set to the item
    // count below.
    bool foundFirst = false, foundEnd = last;
    uint64_t offset = 0;
    const uint32_t items = static_cast<uint32_t>(sequence.card());
    // Fragments of 100, 50 and 80 bytes start at offsets 0, 108 and 166. With entries 0 and 166,
    // frame 0 gets items [1, 3) and frame 1 gets [3, 4). An entry pointing inside a fragment
    // matches no item, and the table is then not used.
    forEachItem(sequence, [&](uint32_t index, DcmPixelItem &item) {
        if (index == 0)
            return true;
        if (offset == wantedStart) {
            first = index;
            foundFirst = true;
        }
        if (!last && offset == wantedEnd) {
            end = index;
            foundEnd = true;
        }
        offset += item.getLength() + itemHeaderBytes;
        return !(foundFirst && foundEnd);
    });
    if (last)
        end = items;
    // Entries that repeat or run backwards give an empty or reversed range and are refused.
    return foundFirst && foundEnd && first < end;
}
