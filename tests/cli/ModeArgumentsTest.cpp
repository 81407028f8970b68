// The walk over a mode's arguments that the snapshot, the movie and the
// render bench share: values handed over in order, flags noted, operands
// kept, and the first misuse said.

#include "VLModeArguments.h"

#include <gtest/gtest.h>

namespace {

struct Read {
    std::optional<VLModeArguments> arguments;
    std::vector<std::string> values; // "name=value", in the order handed over
    std::string error;
};

// --size takes a value and refuses "bad"; --crosshair is a flag.
Read read(const std::vector<std::string> &args)
{
    Read result;
    result.arguments = VLModeArguments::read(
        args, [](const std::string &name) { return name == "--size"; },
        [&](const std::string &name, const std::string &value) {
            result.values.push_back(name + "=" + value);
            return value != "bad";
        },
        {"--crosshair"}, result.error);
    return result;
}

} // namespace

TEST(ModeArguments, SortsValuesFlagsAndOperands)
{
    const Read result = read({"out.png", "--size", "-5", "--crosshair", "--size", "--crosshair", "path"});
    ASSERT_TRUE(result.arguments) << result.error;
    // An option's value is taken as it stands, even when it looks like an option.
    EXPECT_EQ(result.values, (std::vector<std::string>{"--size=-5", "--size=--crosshair"}));
    EXPECT_EQ(result.arguments->flags, std::vector<std::string>{"--crosshair"});
    EXPECT_EQ(result.arguments->operands, (std::vector<std::string>{"out.png", "path"}));
    EXPECT_TRUE(result.arguments->has("--crosshair"));
    EXPECT_FALSE(result.arguments->has("--size"));
}

TEST(ModeArguments, SaysTheFirstMisuse)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"out.png", "--size"}, "--size needs a value"},
        {{"--size", "bad", "--bogus"}, "bad value for --size: bad"},
        {{"--bogus", "--size", "bad"}, "unknown option --bogus"},
        {{"--"}, "unknown option --"},
    };
    for (const auto &[args, error] : cases) {
        const Read result = read(args);
        EXPECT_FALSE(result.arguments) << error;
        EXPECT_EQ(result.error, error);
    }
}
