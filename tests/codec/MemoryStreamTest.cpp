// The in-memory stream OpenJPEG reads a frame from.

#include "kestrelcodec/djmemstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The unsigned form of -1 is the largest size value, so an exhausted stream cannot be mistaken for
// a short count or for a transfer of zero bytes.
const OPJ_SIZE_T endOfData = static_cast<OPJ_SIZE_T>(-1);

struct MemoryStreamTest : ::testing::Test {
    std::vector<Uint8> bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // The source points into the vector above and copies nothing, so bytes must be declared first
    // and must not be resized while a test uses it. The last value is the starting offset.
    J2KMemorySource source{bytes.data(), bytes.size(), 0};
    Uint8 out[16] = {};
};

TEST_F(MemoryStreamTest, ReadCopiesUpToTheEndThenReportsEndOfData)
{
    EXPECT_EQ(memoryRead(out, 4, &source), 4u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[3], 13);
    // Six bytes are left after offset 4, so a request for 16 returns the short count 6. Only the
    // following read, which starts at offset 10, reports the end.
    EXPECT_EQ(memoryRead(out, 16, &source), 6u);
    EXPECT_EQ(out[0], 14);
    EXPECT_EQ(out[5], 19);
    EXPECT_EQ(source.offset, 10u);
    EXPECT_EQ(memoryRead(out, 1, &source), endOfData);
}

TEST_F(MemoryStreamTest, WriteStopsAtTheSizeAndNeverGrows)
{
    // From offset 8 of 10 just two of the four bytes fit. The rest is dropped, and the next write
    // finds no room at all.
    source.offset = 8;
    const Uint8 in[4] = {1, 2, 3, 4};
    EXPECT_EQ(memoryWrite(const_cast<Uint8 *>(in), 4, &source), 2u);
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[9], 2);
    EXPECT_EQ(bytes.size(), 10u);
    EXPECT_EQ(memoryWrite(const_cast<Uint8 *>(in), 4, &source), endOfData);
}

TEST_F(MemoryStreamTest, SkipStopsAtTheEnd)
{
    source.offset = 6;
    // A skip returns the distance really moved: from 6 towards 16 it is cut at 10, which gives 4.
    // At the end this becomes 0, not an error.
    EXPECT_EQ(memorySkip(10, &source), 4);
    EXPECT_EQ(source.offset, 10u);
    EXPECT_EQ(memorySkip(3, &source), 0);
    source.offset = 2;
    EXPECT_EQ(memorySkip(3, &source), 3);
    EXPECT_EQ(source.offset, 5u);
    EXPECT_EQ(memorySkip(0, &source), 0);
    // Moving backwards is refused with -1 and leaves the offset where it was, unlike a skip of
    // zero, which succeeds without moving.
    EXPECT_EQ(memorySkip(-1, &source), -1);
    EXPECT_EQ(source.offset, 5u);
}

TEST_F(MemoryStreamTest, SkipRefusesAnOffsetThatWouldOverflow)
{
    // Only the bookkeeping is touched, so a claimed size beyond the bytes is harmless here.
    source.size = UINT64_MAX;
    // Adding 10 here would wrap round to 4, which looks like a valid offset below the size. The
    // refusal must therefore come before the sum is used.
    source.offset = UINT64_MAX - 5;
    EXPECT_EQ(memorySkip(10, &source), -1);
    EXPECT_EQ(source.offset, UINT64_MAX - 5);
}

TEST_F(MemoryStreamTest, SeekPastTheEndStopsThereAndTheNextReadEnds)
{
    EXPECT_TRUE(memorySeek(3, &source));
    EXPECT_EQ(source.offset, 3u);
    // A target past the end still counts as success and is cut to 10, whereas a negative target
    // fails and keeps the old offset.
    EXPECT_TRUE(memorySeek(1000, &source));
    EXPECT_EQ(source.offset, 10u);
    EXPECT_EQ(memoryRead(out, 1, &source), endOfData);
    EXPECT_FALSE(memorySeek(-1, &source));
    EXPECT_EQ(source.offset, 10u);
}

TEST_F(MemoryStreamTest, InvalidSourcesAreRefusedByEveryCallback)
{
    J2KMemorySource noData{nullptr, 10, 0};
    J2KMemorySource empty{bytes.data(), 0, 0};
    // Three kinds of unusable source: no source, no data pointer and size zero. Even a seek to 0
    // fails on them, although it would move nothing.
    for (J2KMemorySource *s : {static_cast<J2KMemorySource *>(nullptr), &noData, &empty}) {
        EXPECT_EQ(memoryRead(out, 1, s), endOfData);
        EXPECT_EQ(memoryWrite(out, 1, s), endOfData);
        EXPECT_EQ(memorySkip(1, s), -1);
        EXPECT_FALSE(memorySeek(0, s));
    }
}

TEST_F(MemoryStreamTest, CreateNeedsASource)
{
    EXPECT_EQ(createMemoryStream(nullptr), nullptr);
    opj_stream_t *stream = createMemoryStream(&source);
    ASSERT_NE(stream, nullptr);
    opj_stream_destroy(stream);
    EXPECT_EQ(bytes.size(), 10u);  // the stream frees nothing of the source
}

} // namespace
