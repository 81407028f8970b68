/*
 * Checks the lookups that turn words of an NRRD header into sample types, encodings, byte order
 * and spaces. They are called directly with a name, with no reader or file in between, and an
 * unknown name must give nothing rather than a default.
 */
#include "VLNrrdFields.h"

#include <gtest/gtest.h>

TEST(NrrdFields, TypeNamesAndTheirAliases)
{
    using T = VLSampleType;
    // Letter case does not matter but inner blanks do: "Unsigned Short" is found, while "unsigned
    // short" with two blanks is not. "shorts" shows that a known name at the start of a word is
    // not enough, and the 64-bit integers and block are refused.
    const struct {
        const char *name;
        std::optional<VLSampleType> type;
    } cases[] = {
        {"signed char", T::int8},   {"int8_t", T::int8},        {"uchar", T::uint8},
        {"unsigned char", T::uint8}, {"uint8", T::uint8},        {"short", T::int16},
        {"short int", T::int16},    {"signed short", T::int16}, {"int16_t", T::int16},
        {"ushort", T::uint16},      {"unsigned short", T::uint16}, {"uint16_t", T::uint16},
        {"int", T::int32},          {"signed int", T::int32},   {"int32_t", T::int32},
        {"uint", T::uint32},        {"unsigned int", T::uint32}, {"uint32", T::uint32},
        {"float", T::float32},      {"double", T::float64},     {"Unsigned Short", T::uint16},
        {"int64", std::nullopt},    {"long long", std::nullopt}, {"block", std::nullopt},
        {"unsigned  short", std::nullopt}, {"", std::nullopt},  {"shorts", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VLNrrdFields::sampleType(c.name), c.type) << c.name;
}

TEST(NrrdFields, EncodingEndianAndSpaceNames)
{
    using E = VLNrrdEncoding;
    // Short forms and capitals lead to the same value, so "gz" and "GZIP" are both gzip, while
    // "zip" must not be taken for either.
    EXPECT_EQ(VLNrrdFields::encoding("raw"), E::raw);
    EXPECT_EQ(VLNrrdFields::encoding("gz"), E::gzip);
    EXPECT_EQ(VLNrrdFields::encoding("GZIP"), E::gzip);
    EXPECT_EQ(VLNrrdFields::encoding("bz2"), E::bzip2);
    EXPECT_EQ(VLNrrdFields::encoding("text"), E::ascii);
    EXPECT_EQ(VLNrrdFields::encoding("txt"), E::ascii);
    EXPECT_EQ(VLNrrdFields::encoding("hex"), E::hex);
    EXPECT_EQ(VLNrrdFields::encoding("zip"), std::nullopt);
    // The result has three states: false means little endian, so an unknown word has to give
    // nothing instead of false.
    EXPECT_EQ(VLNrrdFields::bigEndian("BIG"), true);
    EXPECT_EQ(VLNrrdFields::bigEndian("little"), false);
    EXPECT_EQ(VLNrrdFields::bigEndian("middle"), std::nullopt);
    using S = VLNrrdSpace;
    EXPECT_EQ(VLNrrdFields::space("left-posterior-superior"), S::lps);
    EXPECT_EQ(VLNrrdFields::space("LPS"), S::lps);
    EXPECT_EQ(VLNrrdFields::space("RAS"), S::ras);
    EXPECT_EQ(VLNrrdFields::space("right-anterior-superior"), S::ras);
    // Spaces without anatomical axes are accepted as asGiven. An anatomical space other than LPS
    // and RAS is refused below, not passed through as asGiven.
    EXPECT_EQ(VLNrrdFields::space("scanner-xyz"), S::asGiven);
    EXPECT_EQ(VLNrrdFields::space("3D-right-handed"), S::asGiven);
    EXPECT_EQ(VLNrrdFields::space("left-anterior-superior"), std::nullopt);
}
