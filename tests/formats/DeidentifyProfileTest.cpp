/*
 * Checks the table of rules that says what happens to each identifying attribute. The table must
 * be in strict order and findable by group and element, and each of its codes must resolve to one
 * action for the cleaner to carry out.
 */
#include "VLDeidentifyProfile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(DeidentifyProfile, TableIsSortedUniqueAndUsesOnlyTheStandardsCodes)
{
    const std::set<std::string> codes = {"X", "Z", "D", "U", "X/Z", "Z/D", "X/D", "X/Z/D", "X/Z/U*"};
    const auto rules = VLDeidentifyProfile::rules();
    ASSERT_GE(rules.size(), 300u);
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].keyword);
        EXPECT_EQ(codes.count(rules[i].code), 1u);
        if (i > 0) {
            // Strictly smaller neighbours prove both the order and that no tag is listed twice.
            EXPECT_LT(rules[i - 1].key(), rules[i].key());
        }
        // Compares addresses: the lookup must return the table's own entry and not another with
        // the same contents.
        EXPECT_EQ(VLDeidentifyProfile::find(rules[i].group, rules[i].element), &rules[i]);
    }
}

TEST(DeidentifyProfile, FindsWellKnownAttributesAndNothingElse)
{
    struct Case {
        uint16_t group, element;
        const char *code; // nullptr: not in the profile
    };
    // The rows without a code are the SOP class, the number of rows, the pixel data and the
    // instance number, which describe the image and not the person.
    const Case cases[] = {
        {0x0010, 0x0010, "Z"},      {0x0010, 0x0020, "Z"},     {0x0008, 0x0050, "Z"},
        {0x0008, 0x0080, "X/Z/D"},  {0x0020, 0x000D, "U"},     {0x0008, 0x1140, "X/Z/U*"},
        {0x0008, 0x0016, nullptr},  {0x0028, 0x0010, nullptr}, {0x7FE0, 0x0010, nullptr},
        {0x0020, 0x0013, nullptr},
    };
    for (const Case &c : cases) {
        const VLDeidentifyRule *rule = VLDeidentifyProfile::find(c.group, c.element);
        if (c.code == nullptr) {
            EXPECT_EQ(rule, nullptr) << std::hex << c.group << "," << c.element;
            continue;
        }
        ASSERT_NE(rule, nullptr) << std::hex << c.group << "," << c.element;
        // The codes are C strings, so their text is compared; comparing the pointers would prove
        // nothing.
        EXPECT_STREQ(rule->code, c.code);
    }
}

TEST(DeidentifyProfile, CompoundCodesTakeTheChoiceEveryObjectAccepts)
{
    using A = VLDeidentifyAction;
    // A choice with D gives a dummy, since a filled value suits objects that require one as well
    // as those that do not. X/Z has no D and gives an empty value, and U* wins over both X and Z.
    const std::pair<const char *, A> cases[] = {
        {"X", A::Remove},   {"Z", A::Empty},   {"D", A::Dummy},   {"U", A::NewUid},     {"X/Z", A::Empty},
        {"Z/D", A::Dummy},  {"X/D", A::Dummy}, {"X/Z/D", A::Dummy}, {"X/Z/U*", A::NewUid},
    };
    for (const auto &[code, action] : cases)
        EXPECT_EQ(VLDeidentifyProfile::resolve(code), action) << code;
}
