/*
 * Runs one table of strings through the UID check, a test for each row, with the string itself
 * printed on failure.
 */
#include "VLUid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UidCase {
    std::string uid;
    bool valid;
};

class UidValidity : public testing::TestWithParam<UidCase> {};

TEST_P(UidValidity, OnlyTheUidGrammarNamesAFile)
{
    EXPECT_EQ(VLUid::isValid(GetParam().uid), GetParam().valid) << GetParam().uid;
}

// The length limit is inclusive: 64 digits pass and 65 fail. A component of several digits must
// not start with a zero, so 1.02 fails while 0 and 1.0.2 pass.
INSTANTIATE_TEST_SUITE_P(Table, UidValidity,
                         testing::Values(UidCase{"1.2.840.10008.1.2", true}, UidCase{"0", true},
                                         UidCase{"1.0.2", true}, UidCase{std::string(64, '1'), true},
                                         UidCase{std::string(65, '1'), false}, UidCase{"", false},
                                         UidCase{"1.2/3", false}, UidCase{"..", false}, UidCase{"1..2", false},
                                         UidCase{"1.2.", false}, UidCase{".1.2", false},
                                         UidCase{"../../etc/passwd", false}, UidCase{"1.02", false},
                                         UidCase{"1.2 ", false}, UidCase{"1.2a", false},
                                         UidCase{std::string("1.2\0.3", 5), false}));

} // namespace
