/*
 * Checks that remembered viewport arrangements survive being written to text and read back, and
 * that they are fitted to the series of another study. The arrangement from twoByTwo is shared by
 * the tests: it goes through remember, toText, fromText and recall, or straight into the static
 * match. Round trips compare whole memories, so a lost or extra entry fails as surely as a wrong
 * one.
 */
#include "VLLayoutMemory.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Placed = VLLayoutMemory::Placed;
using Arrangement = VLLayoutMemory::Arrangement;

// Four viewports with the third left empty. The first number of a Placed is the series' place in
// the study, which match falls back on, so the last viewport wants place 3.
Arrangement twoByTwo()
{
    return {VLViewportLayout(VLViewportLayout::Kind::twoByTwo),
            {Placed{"AX T1", 0, 0}, Placed{"AX T2", 1, 0}, std::nullopt, Placed{"COR T1 + C", 3, 1}}};
}

std::vector<VLLayoutMemory::Series> seriesNamed(std::vector<std::string> descriptions)
{
    std::vector<VLLayoutMemory::Series> series;
    for (std::string &description : descriptions)
        series.push_back({std::move(description)});
    return series;
}

} // namespace

TEST(LayoutMemory, RoundTripsThroughText)
{
    VLLayoutMemory memory;
    memory.remember("MR", "BRAIN", twoByTwo());
    // Descriptions may hold anything a scanner writes, the separators among them.
    const Arrangement odd{VLViewportLayout(VLViewportLayout::Kind::oneByTwo),
                          {Placed{"a\tb/c%d\ne", 2, 0}, Placed{"Lunge · 1.5 mm", 0, 3}}};
    memory.remember("CT", "", odd);
    memory.remember("CT", "CHEST", {VLViewportLayout(), {}});
    const VLLayoutMemory read = VLLayoutMemory::fromText(memory.toText());
    EXPECT_EQ(read, memory);
    EXPECT_EQ(read.recall("MR", "BRAIN"), twoByTwo());
    EXPECT_EQ(read.recall("CT", ""), odd);
    EXPECT_FALSE(read.recall("MR", "KNEE"));
}

TEST(LayoutMemory, RemembersTheLatestPerKindOfStudy)
{
    VLLayoutMemory memory;
    memory.remember("MR", "BRAIN", twoByTwo());
    const Arrangement pair{VLViewportLayout(VLViewportLayout::Kind::oneByTwo), {Placed{"AX T2", 1, 0}}};
    memory.remember("MR", "BRAIN", pair);
    EXPECT_EQ(memory.recall("MR", "BRAIN"), pair);
}

TEST(LayoutMemory, KeepsWhatItCanReadOfDamagedText)
{
    VLLayoutMemory memory;
    memory.remember("MR", "BRAIN", twoByTwo());
    // Four bad lines surround the good one: a 4x4 layout, a letter where a number belongs, two
    // viewports for a 1x1 layout, and %G1, which is no hexadecimal escape. Each is dropped whole,
    // so what is read equals the memory without them.
    const std::string text = "CT\tCHEST\t4x4\n" + memory.toText() + "PT\t\t1x2\t1/x/A\nUS\t\t1x1\t-\t-\nXA\t\t1x1\t0/0/%G1\n";
    EXPECT_EQ(VLLayoutMemory::fromText(text), memory);
}

TEST(LayoutMemory, MatchesByDescriptionThenByOrder)
{
    struct Case {
        const char *name;
        std::vector<std::string> descriptions;
        std::vector<std::optional<size_t>> chosen;
    };
    const Case cases[] = {
        {"same study order", {"AX T1", "AX T2", "SAG", "COR T1 + C"}, {0, 1, std::nullopt, 3}},
        {"descriptions moved", {"loc", "COR T1 + C", "AX T2", "AX T1"}, {3, 2, std::nullopt, 1}},
        // No description matches: the series at the remembered places.
        {"renamed", {"t1_axial", "t2_axial", "sag", "cor_post"}, {0, 1, std::nullopt, 3}},
        // "AX T1" is found at place 3, so the viewport that wanted place 3 by
        // order stays empty rather than showing one series twice.
        {"place taken", {"x", "AX T2", "y", "AX T1"}, {3, 1, std::nullopt, std::nullopt}},
        {"fewer series", {"t1"}, {0, std::nullopt, std::nullopt, std::nullopt}},
        {"no series", {}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    // In the case with the single series "t1" no description matches: place 0 exists and is used,
    // while places 1 and 3 lie past the end and leave their viewports empty.
    for (const Case &c : cases)
        EXPECT_EQ(VLLayoutMemory::match(twoByTwo(), seriesNamed(c.descriptions)), c.chosen) << c.name;
}
