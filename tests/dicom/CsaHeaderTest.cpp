/*
 * Builds small CSA headers in memory, parses them and checks both the values read and the refusal
 * of damaged bytes. Most damage is made by cutting the typical header short or by overwriting one
 * 32-bit field at a computed offset. Refused input gives no header and, where asked for, a reason.
 */
#include "MosaicFixture.h"
#include "VLCsaHeader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The elements cover a single value, signed numbers, no items at all and an empty item between two
// filled ones. Their order and the length of the first value matter, because the offsets below are
// computed from them.
std::vector<uint8_t> typical()
{
    return csaHeaderBytes({{"EchoLinePosition", {"32"}},
                           {"SliceNormalVector", {"0.01", "-0.1079", "+0.9941"}},
                           {"Empty", {}},
                           {"MosaicRefAcqTimes", {"0", "", "52.5"}}});
}

void putInt32(std::vector<uint8_t> &bytes, size_t at, int32_t value)
{
    // Writes the lowest byte first: 1000000 becomes 40 42 0F 00 in hex. The cast to unsigned gives
    // negative values their two's complement bytes, so -1 becomes four bytes of FF.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Where the first item of the second element keeps its length, past the
// 16-byte start, the first element (84 bytes and one item of 4 + 16) and the
// second element's header.
constexpr size_t secondElement = 16 + 84 + 16 + 4;
// The second element starts at 16 + 84 + 16 + 4 = 120, which puts this length field at 120 + 84 +
// 4 = 208.
constexpr size_t secondItemLength = secondElement + 84 + 4;

} // namespace

TEST(CsaHeader, ReadsEveryElementWithItsItemValues)
{
    const std::vector<uint8_t> bytes = typical();
    const std::optional<VLCsaHeader> header = VLCsaHeader::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->elementCount(), 4u);
    ASSERT_TRUE(header->values("EchoLinePosition"));
    EXPECT_EQ(*header->values("EchoLinePosition"), std::vector<std::string>{"32"});
    EXPECT_EQ(*header->values("MosaicRefAcqTimes"), (std::vector<std::string>{"0", "", "52.5"}));
    EXPECT_TRUE(header->values("Empty")->empty());
    // An unknown name gives a null pointer, while a known element without items gives an empty
    // list. Callers must test the pointer before they use the list.
    EXPECT_EQ(header->values("SliceNormalVector2"), nullptr);
    const auto normal = header->vector("SliceNormalVector");
    ASSERT_TRUE(normal);
    EXPECT_DOUBLE_EQ((*normal)[0], 0.01);
    EXPECT_DOUBLE_EQ((*normal)[1], -0.1079);
    EXPECT_DOUBLE_EQ((*normal)[2], 0.9941);
    EXPECT_FALSE(header->vector("MosaicRefAcqTimes")); // an empty item is no number
    EXPECT_FALSE(header->vector("EchoLinePosition"));  // too few items
}

// A header cut anywhere before its last value's padding is refused whole,
// never read past its end.
TEST(CsaHeader, RefusesEveryTruncation)
{
    const std::vector<uint8_t> bytes = typical();
    // The longest cut tried is four bytes short of the full header. Losing one to three bytes
    // might remove nothing but padding, so those sizes are left out.
    for (size_t size = 0; size + 3 < bytes.size(); ++size) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        std::string failure;
        EXPECT_FALSE(VLCsaHeader::parse(cut.data(), cut.size(), &failure)) << size;
        EXPECT_FALSE(failure.empty()) << size;
    }
}

TEST(CsaHeader, RefusesBrokenCountsAndLengths)
{
    struct Case {
        const char *name;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        {"element count beyond the bytes", 8, 1000000},
        {"negative element count", 8, -1},
        {"item count beyond the bytes", secondElement + 76, 100000},
        {"negative item count", secondElement + 76, -5},
        {"item length beyond the bytes", secondItemLength, 1 << 30},
        {"negative item length", secondItemLength, -4},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = typical();
        // One field is changed in a fresh copy each time, so a refusal can come from that field
        // alone.
        putInt32(bytes, c.at, c.value);
        std::string failure;
        EXPECT_FALSE(VLCsaHeader::parse(bytes.data(), bytes.size(), &failure)) << c.name;
        EXPECT_FALSE(failure.empty()) << c.name;
    }
    std::vector<uint8_t> other = typical();
    // Replaces just the first four bytes and leaves the counts and lengths intact, so the refusal
    // rests on the signature.
    std::memcpy(other.data(), "SV11", 4);
    EXPECT_FALSE(VLCsaHeader::parse(other.data(), other.size()));
}

TEST(CsaHeader, NumbersThatAreNotFiniteAreNoVector)
{
    // 1e999 is too large for a double, 1x has text after the number, and 0,5 uses a decimal comma.
    // One such item spoils the whole vector.
    for (const std::vector<std::string> &items : std::vector<std::vector<std::string>>{
             {"0", "0", "nan"}, {"0", "inf", "1"}, {"0", "1e999", "1"}, {"0", "1x", "1"}, {"0,5", "0", "1"}}) {
        const std::vector<uint8_t> bytes = csaHeaderBytes({{"SliceNormalVector", items}});
        const std::optional<VLCsaHeader> header = VLCsaHeader::parse(bytes.data(), bytes.size());
        // The header itself is still accepted, because item text is judged only when it is asked
        // for as numbers.
        ASSERT_TRUE(header);
        EXPECT_FALSE(header->vector("SliceNormalVector")) << items[0] << " " << items[1] << " " << items[2];
    }
}
