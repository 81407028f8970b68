/*
 * Checks that one map gives each UID a stable replacement of valid form, that the salt decides the
 * result, and that UIDs under the DICOM root are recognised as well known.
 */
#include "VLUidMap.h"

#include <gtest/gtest.h>

#include <set>

TEST(UidMap, SameOriginalSameNewUidAndDifferentOriginalsDiffer)
{
    const VLUidMap map;
    const std::string a = map.map("1.2.3.4");
    EXPECT_EQ(map.map("1.2.3.4"), a);
    EXPECT_EQ(map.map(std::string_view("1.2.3.4\0", 8)), a); // padding does not change the UID
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(map.map("1.2.3." + std::to_string(i)));
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UidMap, NewUidsAreValidUuidUidsAndDependOnTheSalt)
{
    VLUidMap::Salt salt{};
    const VLUidMap first(salt);
    salt[0] = 1;
    const VLUidMap second(salt);
    const std::string uid = first.map("1.2.840.113619.2.55.3");
    EXPECT_EQ(uid.rfind("2.25.", 0), 0u);
    EXPECT_LE(uid.size(), 64u);
    EXPECT_EQ(uid.find_first_not_of("0123456789.", 0), std::string::npos);
    // Index 5 is the first digit after "2.25.". DICOM forbids a leading zero in a UID component
    // and allows 64 characters in all.
    EXPECT_NE(uid[5], '0');
    EXPECT_NE(second.map("1.2.840.113619.2.55.3"), uid);
    // Each map built without a salt gets its own, so replacements agree only within one map.
    EXPECT_NE(VLUidMap().map("1.2.840.113619.2.55.3"), VLUidMap().map("1.2.840.113619.2.55.3"));
}

TEST(UidMap, TheStandardsOwnUidsAreWellKnown)
{
    EXPECT_TRUE(VLUidMap::isWellKnown("1.2.840.10008.5.1.4.1.1.2"));
    EXPECT_TRUE(VLUidMap::isWellKnown("1.2.840.10008.1.2.1"));
    EXPECT_FALSE(VLUidMap::isWellKnown("1.2.840.113619.2.55"));
    EXPECT_FALSE(VLUidMap::isWellKnown("2.25.1234"));
}
