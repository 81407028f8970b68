// Counting a frame's fragments and joining them into one block.

#include "CodecTestSupport.h"

#include "kestrelcodec/djfragment.h"

#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using j2k::Bytes;
using SequencePtr = std::unique_ptr<DcmPixelSequence>;

// A fragment of n bytes; with `start` it begins like a codestream.
Bytes fragment(size_t n, bool start = false)
{
    // The filler 0x11 never looks like a marker, so only fragments made with start set can end a
    // scan for the next codestream.
    Bytes bytes(n, 0x11);
    // SOC followed by SIZ, the two markers that open a JPEG 2000 codestream. The copy below is cut
    // to n bytes so a shorter fragment is not overrun.
    const uint8_t soc[4] = {0xFF, 0x4F, 0xFF, 0x51};
    if (start)
        std::copy(soc, soc + std::min<size_t>(n, 4), bytes.begin());
    return bytes;
}

// The offset table becomes item 0, so the first fragment is item 1; the start indices in these
// tests count from there. The returned pointer owns the sequence.
SequencePtr sequence(const Bytes &table, const std::vector<Bytes> &fragments)
{
    return SequencePtr(j2k::makePixelSequence({table, fragments}));
}

// An item that claims a length it does not have, for sums that only a
// corrupt or multi-gigabyte sequence could reach.
class ClaimedLengthItem : public DcmPixelItem {
public:
    // No value is ever put into the item; only the length it reports is large, so the tests need
    // no gigabytes of memory.
    explicit ClaimedLengthItem(Uint32 claimed) : DcmPixelItem(DcmTag(DCM_Item, EVR_OB)), claimed_(claimed) {}
    // Overrides DCMTK's virtual getLength, so code that sums lengths through the base class sees
    // the claimed number whatever transfer syntax it asks for.
    Uint32 getLength(const E_TransferSyntax = EXS_LittleEndianImplicit,
                     const E_EncodingType = EET_UndefinedLength) override
    {
        return claimed_;
    }

private:
    Uint32 claimed_;
};

// One call of countFrameFragments. The frame counts from 0, while start is an item index where 0
// is the offset table. An expected value of 0 means that no count could be found.
struct CountCase {
    const char *name;
    Bytes table;
    std::vector<Bytes> fragments;
    Sint32 frames;
    Uint32 frame;
    Uint32 start;
    bool ignoreTable;
    Uint32 expected;
};

TEST(CountFrameFragments, Cases)
{
    // Offsets include the 8-byte header of each item: fragments of 600 and 384 bytes give 608 +
    // 392 = 1000, so the next frame begins after two items. With 8-byte fragments the boundaries
    // are 16, 32 and 48, which is why 16 means one fragment, while 20 and 99999 match nothing and
    // leave the answer to the scan.
    const std::vector<CountCase> cases = {
        {"single frame takes every item after an empty table", {},
         {fragment(10, true), fragment(10), fragment(10)}, 1, 0, 1, false, 3},
        {"last frame takes the rest", {},
         {fragment(4, true), fragment(4, true), fragment(4, true), fragment(4), fragment(4)}, 3, 2, 3, false, 3},
        {"one item per frame whatever the table says", j2k::offsetTableBytes({0, 7, 9, 11, 13}),
         {fragment(4), fragment(4), fragment(4), fragment(4), fragment(4)}, 5, 1, 2, false, 1},
        {"filled table decides", j2k::offsetTableBytes({0, 1000}),
         {fragment(600), fragment(384), fragment(700)}, 2, 0, 1, false, 2},
        {"table of the wrong length: scan", j2k::offsetTableBytes({0}),
         {fragment(8, true), fragment(8), fragment(8, true)}, 2, 0, 1, false, 2},
        {"table pointing at one fragment", j2k::offsetTableBytes({0, 16}),
         {fragment(8, true), fragment(8), fragment(8, true)}, 2, 0, 1, false, 1},
        {"table ignored on request: scan", j2k::offsetTableBytes({0, 16}),
         {fragment(8, true), fragment(8), fragment(8, true)}, 2, 0, 1, true, 2},
        {"walk past the last item falls back to the scan", j2k::offsetTableBytes({0, 99999}),
         {fragment(8, true), fragment(8), fragment(8, true)}, 2, 0, 1, false, 2},
        {"offset between fragment boundaries falls back to the scan", j2k::offsetTableBytes({0, 20}),
         {fragment(8, true), fragment(8), fragment(8, true)}, 2, 0, 1, false, 2},
        {"no next codestream found", {},
         {fragment(8, true), fragment(8), fragment(8)}, 2, 0, 1, false, 0},
        {"3-byte fragment during the scan", {},
         {fragment(8, true), fragment(3), fragment(8, true)}, 2, 0, 1, false, 0},
        {"zero fragments", {}, {}, 1, 0, 1, false, 0},
        {"start item past the end", {}, {fragment(8, true)}, 1, 0, 5, false, 0},
    };
    for (const CountCase &c : cases) {
        SequencePtr seq = sequence(c.table, c.fragments);
        EXPECT_EQ(countFrameFragments(c.frames, c.frame, c.start, c.ignoreTable, seq.get()), c.expected) << c.name;
    }
    EXPECT_EQ(countFrameFragments(1, 0, 1, OFFalse, nullptr), 0u);
}

TEST(CountFrameFragments, OffsetWalkAddsUpInSixtyFourBits)
{
    // 0xFFFFFFF8 + 8 wraps to 0 in 32 bits, and the next 0 + 8 would then
    // match the target 8 by accident.
    SequencePtr seq = sequence(j2k::offsetTableBytes({0, 8}), {});
    seq->insert(new ClaimedLengthItem(0xFFFFFFF8u));
    seq->insert(new ClaimedLengthItem(0));
    // The third item matters: with as many items as frames, the count would be 1 per frame and the
    // offsets would not be walked.
    seq->insert(new ClaimedLengthItem(0));
    // In 64 bits the running sums are 2^32, 2^32 + 8 and 2^32 + 16, none of them 8. A 32-bit sum
    // would reach 8 at the second item and return 2. The empty items give the scan nothing to find
    // either.
    EXPECT_EQ(countFrameFragments(2, 0, 1, OFFalse, seq.get()), 0u);
}

TEST(IsCodestreamStart, NeedsTheFourMarkerBytes)
{
    const uint8_t soc[] = {0xFF, 0x4F, 0xFF, 0x51, 0x00};
    const uint8_t other[] = {0xFF, 0x4F, 0xFF, 0x52};
    // The start of a JP2 signature box. A wrapped file is not a bare codestream, so it does not
    // count as a start.
    const uint8_t jp2[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    EXPECT_TRUE(isCodestreamStart(soc, 5));
    EXPECT_TRUE(isCodestreamStart(soc, 4));
    // The array holds all four marker bytes, but the stated length must win over what lies beyond
    // it.
    EXPECT_FALSE(isCodestreamStart(soc, 3));
    EXPECT_FALSE(isCodestreamStart(other, 4));
    EXPECT_FALSE(isCodestreamStart(jp2, 8));
    EXPECT_FALSE(isCodestreamStart(nullptr, 4));
}

// The results of one assembleFrame call, with the raw block already copied and freed. next is the
// item index after the call.
struct Assembled {
    OFCondition status;
    Bytes data;  // the block up to its data length
    Uint32 next;
};

Assembled assemble(DcmPixelSequence *seq, Uint32 count, Uint32 first)
{
    Uint8 *block = nullptr;
    Uint32 length = 0;
    // next is seeded with the first item because assembleFrame takes it by reference, as both
    // input and output.
    Assembled result{EC_Normal, {}, first};
    result.status = assembleFrame(seq, count, result.next, block, length);
    if (block != nullptr)
        result.data.assign(block, block + length);
    // assembleFrame hands over a new[] block. It is freed here whatever the status, and deleting
    // null does nothing.
    delete[] block;
    return result;
}

TEST(AssembleFrame, JoinsFragmentsInOrderAndAdvancesTheItemIndex)
{
    SequencePtr seq = sequence({}, {{1, 2}, {3, 4, 5, 6}, {7, 8}, {9, 10}});
    const Assembled a = assemble(seq.get(), 3, 1);
    ASSERT_TRUE(a.status.good());
    EXPECT_EQ(a.data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // Items 1 to 3 were used, so the index now points at {9, 10}, the first item of the next
    // frame.
    EXPECT_EQ(a.next, 4u);
}

TEST(AssembleFrame, DropsOnlyATrailingPadByte)
{
    // Each frame is 2 + 4 = 6 bytes before trimming. DICOM pads fragments to an even length, so at
    // most one zero after the end marker FF D9 can be padding; a frame that ends in D9 keeps all
    // 6.
    const struct {
        Bytes last;
        size_t expected;
    } cases[] = {
        {{0xFF, 0xD9, 0x00, 0x00}, 5},  // one pad byte dropped, the other zero is data
        {{0x12, 0xFF, 0xD9, 0x00}, 5},
        {{0x00, 0x12, 0xFF, 0xD9}, 6},
    };
    for (const auto &c : cases) {
        SequencePtr seq = sequence({}, {{0xAA, 0xBB}, c.last});
        const Assembled a = assemble(seq.get(), 2, 1);
        ASSERT_TRUE(a.status.good());
        EXPECT_EQ(a.data.size(), c.expected);
    }
}

TEST(AssembleFrame, EmptyFrameHasNoData)
{
    SequencePtr seq = sequence({}, {{}});
    const Assembled a = assemble(seq.get(), 1, 1);
    EXPECT_TRUE(a.status.good());
    EXPECT_TRUE(a.data.empty());
    // An empty item is still consumed. Otherwise the following frame would start at the wrong
    // item.
    EXPECT_EQ(a.next, 2u);
}

TEST(AssembleFrame, FailsCleanlyOnMissingItemsAndOversizedSums)
{
    SequencePtr seq = sequence({}, {{1, 2}});
    EXPECT_TRUE(assemble(seq.get(), 3, 1).status.bad());
    EXPECT_EQ(assemble(nullptr, 1, 1).status, EC_IllegalParameter);

    // Two lengths of 0xC0000000 add up to 0x180000000, which does not fit the 32-bit data length.
    // Wrapped, the sum would be 0x80000000 and pass for a real size.
    SequencePtr huge = sequence({}, {});
    huge->insert(new ClaimedLengthItem(0xC0000000u));
    huge->insert(new ClaimedLengthItem(0xC0000000u));
    EXPECT_EQ(assemble(huge.get(), 2, 1).status, EC_CorruptedData);
}

} // namespace
