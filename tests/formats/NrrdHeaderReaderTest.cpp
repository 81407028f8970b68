/*
 * Feeds header text from strings to a header reader and checks the record it fills, the problem
 * text for a header that describes no volume, and the replacement of unusable spacings. readText
 * comes first; problem(), replaceUnusableSpacings() and the geometry calls then work on what it
 * left in the reader. Table rows that need a reader make a new one, so nothing carries over
 * between them. Finding the blank line that ends a header is a static function and is tested
 * without a reader.
 */
#include "VLNrrdHeaderReader.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace {

// Gives the spacings 0.8, 0.8 and 2.5 and, being diagonal and positive, the identity as its
// directions. It ends in a line feed so that more header lines can follow it directly.
const std::string directions = "space directions: (0.8,0,0) (0,0.8,0) (0,0,2.5)\n";

// Rows give the values in this order and may stop after z. What they leave out is expected to be
// an empty string or 0, so a field that the header should not have set is still checked.
struct Expected {
    uint32_t width, height, depth;
    double x, y, z;
    std::string type = "", encoding = "", dataFile = "";
    uint32_t dimension = 0;
};

struct GrammarCase {
    const char *label;
    std::string header;
    Expected expected;
};

} // namespace

// The text is split at each single blank, which explains several rows. "sizes:  256 256 100"
// yields an empty token, 256, 256 and 100: the empty one reads as 0 and the 100 is left over. A
// tab is no separator, so "sizes:\t256" is not the key sizes, yet a tab inside a token, as in
// "\t5", is skipped when the number is read.
TEST(NrrdHeaderReader, ReadsTheGrammarWithItsQuirks)
{
    // Sizes are read as signed 32-bit numbers and stored unsigned: -1 becomes 4294967295 and
    // 99999999999 stops at 2147483647. Reading ends at the first character that does not belong,
    // so 7.9 gives 7 and 0x10 gives 0. The literal with the Unicode line end is written in two
    // pieces because the d of "data" is a hex digit and would otherwise be taken into the \xA8
    // escape.
    const GrammarCase cases[] = {
        {"typical header",
         "NRRD0004\n# comment\ntype: short\ndimension: 3\nspace: left-posterior-superior\nsizes: 256 256 100\n" +
             directions + "space origin: (1,2,3)\nendian: big\nencoding: raw\ndata file: vol.raw\n",
         {256, 256, 100, 0.8, 0.8, 2.5, "short", "raw", "vol.raw", 3}},
        {"a type is the rest of its line", "type: unsigned short \nsizes: 1 2 3\n", {1, 2, 3, 1, 1, 1, "unsigned short"}},
        {"two blanks make an empty token", "sizes:  256 256 100\n", {0, 256, 256, 1, 1, 1}},
        {"a tab does not split", "sizes:\t256 256 100\nsizes: 1 1 1\ntype:\tshort\n", {1, 1, 1, 1, 1, 1}},
        {"keys are case-sensitive", "Sizes: 9 9 9\nsizes: 1 2 3\n", {1, 2, 3, 1, 1, 1}},
        {"a later line overwrites", "sizes: 1 2 3\nsizes: 4 5 6\n", {4, 5, 6, 1, 1, 1}},
        {"a flipped axis keeps a positive spacing", "sizes: 1 1 1\nspace directions: (-0.5,0,0) (0,1,0) (0,0,-2)\n",
         {1, 1, 1, 0.5, 1, 2}},
        {"spacings are vector lengths", "sizes: 1 1 1\nspace directions: (0.3,0.4,0) (0,0.6,0.8) (0,0,0.7)\n",
         {1, 1, 1, 0.5, 1.0, 0.7}},
        {"spacings without directions", "sizes: 1 1 1\nspacings: 0.5 -2 nan\n", {1, 1, 1, 0.5, 2, 0}},
        {"directions win over spacings in any order",
         "sizes: 1 1 1\nspacings: 9 9 9\n" + directions + "spacings: 7 7 7\n", {1, 1, 1, 0.8, 0.8, 2.5}},
        {"numbers stop at the first other character", "sizes: +12abc 7.9 0x10\ndimension: 3d\n", {12, 7, 0, 1, 1, 1, "", "", "", 3}},
        {"leading white space in a number", "sizes: \t5 6 7\n", {5, 6, 7, 1, 1, 1}},
        {"negative sizes wrap like unsigned fields", "sizes: -1 2 3\n", {4294967295u, 2, 3, 1, 1, 1}},
        {"large numbers saturate", "sizes: 99999999999 1 1\n", {2147483647u, 1, 1, 1, 1, 1}},
        {"data file name cut at a blank", "sizes: 1 1 1\ndata file: my vol.raw\n", {1, 1, 1, 1, 1, 1, "", "", "my"}},
        {"data file key needs single blanks", "sizes: 1 1 1\ndata  file: vol.raw\n", {1, 1, 1, 1, 1, 1}},
        {"CR LF, CR and Unicode line ends", "sizes: 1 2 3\r\nencoding: raw\rtype: short\xE2\x80\xA8" "data file: a\xC2\x85",
         {1, 2, 3, 1, 1, 1, "short", "raw", "a"}},
        {"not UTF-8: no line is seen", "sizes: 1 2 3\n\xFF\xFE binary samples\n", {0, 0, 0, 1, 1, 1}},
    };
    for (const GrammarCase &c : cases) {
        VLNrrdHeaderReader reader;
        reader.readText(c.header);
        const NRRDfmt &r = reader.record();
        const Expected &e = c.expected;
        EXPECT_EQ(r.width, e.width) << c.label;
        EXPECT_EQ(r.height, e.height) << c.label;
        EXPECT_EQ(r.depth, e.depth) << c.label;
        // Compared exactly, so the length of (0.3,0.4,0) has to come out as 0.5 to the last bit.
        EXPECT_EQ(r.cellspaceX, e.x) << c.label;
        EXPECT_EQ(r.cellspaceY, e.y) << c.label;
        EXPECT_EQ(r.cellspaceZ, e.z) << c.label;
        EXPECT_EQ(r.type, e.type) << c.label;
        EXPECT_EQ(r.encoding, e.encoding) << c.label;
        EXPECT_EQ(r.dataFile, e.dataFile) << c.label;
        EXPECT_EQ(r.dimension, e.dimension) << c.label;
        // Header text alone must not give the record any samples.
        EXPECT_FALSE(r.data) << c.label;
    }
}

TEST(NrrdHeaderReader, RefusesHeadersThatDescribeNoVolume)
{
    // The messages tell a missing number from a zero: "sizes: 256 256" has too few, while "sizes:
    // 2 2 2" has enough tokens but an empty first one that reads as 0. Three sizes of -1 wrap to
    // 4294967295 each, and their product, nearly 2 to the power of 96, does not fit in 64 bits.
    // The word none stands for a whole vector and passes, but an empty token between two vectors
    // does not.
    const struct {
        const char *label;
        std::string header;
        const char *problem; // empty: accepted
    } cases[] = {
        {"complete header", "sizes: 2 2 2\n" + directions, ""},
        {"no space directions keeps unit spacing", "sizes: 2 2 2\n", ""},
        {"no sizes line", directions, "it has no sizes line"},
        {"two sizes", "sizes: 256 256\n", "its sizes line has fewer than three numbers"},
        {"bare key", "sizes:\n", "its sizes line has fewer than three numbers"},
        {"a size of 0", "sizes: 0 2 2\n", "one of its sizes is 0"},
        {"two blanks shift the numbers into a 0", "sizes:  2 2 2\n", "one of its sizes is 0"},
        {"product overflows", "sizes: -1 -1 -1\n", "its sizes are too large"},
        {"a later good sizes line wins", "sizes: 1 2\nsizes: 1 2 3\n", ""},
        {"two vectors", "sizes: 2 2 2\nspace directions: (1,0,0) (0,1,0)\n",
         "its space directions line has fewer than three vectors"},
        {"a vector without its component", "sizes: 2 2 2\nspace directions: (1,0,0) (0) (0,0,1)\n",
         "a vector of its space directions line has too few components"},
        {"an empty vector token", "sizes: 2 2 2\nspace directions: (1,0,0)  (0,1,0) (0,0,1)\n",
         "a vector of its space directions line has too few components"},
        {"none for a vector", "sizes: 2 2 2\nspace directions: none (0,1,0) (0,0,1)\n", ""},
    };
    for (const auto &c : cases) {
        VLNrrdHeaderReader reader;
        reader.readText(c.header);
        EXPECT_EQ(reader.problem(), c.problem) << c.label;
    }
}

// A second directions line with only two vectors must not be applied in part: x stays 0.8 instead
// of becoming 9, and z stays 2.5.
TEST(NrrdHeaderReader, ShortDirectionsLineLeavesTheSpacingAsItWas)
{
    VLNrrdHeaderReader reader;
    reader.readText("sizes: 2 2 2\n" + directions + "space directions: (9,0,0) (0,9,0)\n");
    EXPECT_EQ(reader.record().cellspaceX, 0.8);
    EXPECT_EQ(reader.record().cellspaceZ, 2.5);
}

TEST(NrrdHeaderReader, TheHeaderEndsAtItsFirstBlankLine)
{
    // The header keeps the line end of its last line and loses the blank line. CR LF is one line
    // end but LF CR is two, so in "a\n\rb" the CR ends an empty second line and the header is
    // "a\n". No blank line gives nothing, which differs from the empty header that a blank first
    // line gives.
    const struct {
        const char *label;
        std::string text;
        std::optional<std::string> header; // nothing: no blank line
    } cases[] = {
        {"no blank line", "sizes: 1 2 3\nencoding: raw\n", std::nullopt},
        {"empty text", "", std::nullopt},
        {"LF LF", "sizes: 1 2 3\n\nsizes: 9 9 9\n", "sizes: 1 2 3\n"},
        {"CR LF CR LF", "sizes: 1 2 3\r\n\r\n\xFF\xFE", "sizes: 1 2 3\r\n"},
        {"LF CR is two line ends", "a\n\rb", "a\n"},
        {"CR at the very end", "a\r\r", "a\r"},
        {"Unicode line ends", "a\xE2\x80\xA8\xC2\x85rest", "a\xE2\x80\xA8"},
        {"blank first line", "\nsizes: 1 2 3\n", ""},
        {"a line of blanks is not blank", "a\n \nb\n", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<std::string_view> header = VLNrrdHeaderReader::beforeBlankLine(c.text);
        EXPECT_EQ(header.has_value(), c.header.has_value()) << c.label;
        // The check above does not stop the test when it fails, so both sides are tested before
        // they are dereferenced.
        if (header && c.header) {
            EXPECT_EQ(*header, *c.header) << c.label;
        }
    }
}

TEST(NrrdHeaderReader, SpacingsNoVolumeCanBeDrawnWithBecomeOne)
{
    // Each axis is judged by itself, and only an unusable one becomes 1. A spacing of 1e6 stays
    // while 2e6 is replaced, and 1e400 overflows to infinity when it is read. The words nan and
    // inf start with no digit and therefore read as 0.
    const struct {
        const char *label;
        std::string directions;
        double x, y, z;
        // Names the replaced axes with the spacing they had, sign already dropped: a y of -2e6 is
        // listed as "y 2e+06". Empty when nothing was replaced.
        const char *replaced;
    } cases[] = {
        {"ordinary spacings stay, a flipped axis too", "(0.8,0,0) (0,-0.5,0) (0,0,1e6)", 0.8, 0.5, 1e6, ""},
        {"zero and negative zero", "(0,0,0) (0,-0,0) (0,0,2)", 1, 1, 2, "x 0, y 0"},
        {"beyond double range and a kilometre", "(1e39,0,0) (0,-1e39,0) (0,0,1e400)", 1, 1, 1, "x 1e+39, y 1e+39, z inf"},
        {"a short vector keeps its own component", "(-0.5,0) (0,1,0) (0,0,1)", -0.5, 1, 1, ""},
        {"the words nan and inf read as 0", "(nan,0,0) (0,inf,0) (0,0,1)", 1, 1, 1, "x 0, y 0"},
        {"over a kilometre", "(1e7,0,0) (0,-2e6,0) (0,0,1e6)", 1, 1, 1e6, "x 1e+07, y 2e+06"},
        {"none reads as 0", "none (0,1,0) (0,0,1)", 1, 1, 1, "x 0"},
        {"tiny spacings stay", "(1e-3,0,0) (0,1,0) (0,0,1)", 1e-3, 1, 1, ""},
    };
    for (const auto &c : cases) {
        VLNrrdHeaderReader reader;
        reader.readText("sizes: 2 2 2\nspace directions: " + c.directions + "\n");
        // A spacing of 0 is no reason to refuse the header; it is left for the replacement below.
        ASSERT_EQ(reader.problem(), "") << c.label;
        // Changes the record as well as returning the text, so it has to run before the spacings
        // are compared.
        EXPECT_EQ(reader.replaceUnusableSpacings(), c.replaced) << c.label;
        EXPECT_EQ(reader.record().cellspaceX, c.x) << c.label;
        EXPECT_EQ(reader.record().cellspaceY, c.y) << c.label;
        EXPECT_EQ(reader.record().cellspaceZ, c.z) << c.label;
    }
}

// The place in space travels with the volume in LPS: RAS headers change the
// signs of x and y; directions become unit vectors while the spacing keeps its
// own rule (each axis its own component); what the header lacks stays zero.
TEST(NrrdHeaderReader, SpaceOriginAndDirectionsBecomeLpsGeometry)
{
    using O = std::array<double, 3>;
    using D = std::array<double, 9>;
    const D identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Dividing (0,3,4) by its length 5 gives the direction (0,0.6,0.8), and (2,0,0) gives a z
    // spacing of 2. For RAS the origin (-10,20.5,-30) becomes (10,-20.5,-30), with z untouched.
    // One vector of length 0 leaves all nine cosines zero, not just its own three, while the z
    // spacing is still read.
    const struct {
        const char *label;
        std::string lines;
        O origin;
        D direction;
        double z;
    } cases[] = {
        {"no space lines", "", O{}, D{}, 1.0},
        {"directions only", directions, O{}, identity, 2.5},
        {"LPS origin", "space: left-posterior-superior\nspace origin: (-10,20.5,-30)\n" + directions,
         O{-10, 20.5, -30}, identity, 2.5},
        {"RAS origin and directions", "space: RAS\nspace origin: (-10,20.5,-30)\n" + directions,
         O{10, -20.5, -30}, D{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 2.5},
        {"oblique directions", "space directions: (0,3,4) (0,0.8,0) (2,0,0)\n", O{},
         D{0, 0.6, 0.8, 0, 1, 0, 1, 0, 0}, 2.0},
        {"a direction of no length", "space directions: (0.8,0,0) (0,0,0) (0,0,2.5)\n", O{}, D{}, 2.5},
        {"an origin that is not three numbers", "space origin: (1,2)\n" + directions, O{}, identity, 2.5},
    };
    for (const auto &c : cases) {
        VLNrrdHeaderReader reader;
        reader.readText("sizes: 2 2 2\n" + c.lines);
        EXPECT_EQ(reader.record().lpsOrigin(), c.origin) << c.label;
        const D direction = reader.record().lpsDirection();
        // The cosines come from a division and get a tolerance; the origin changes at most its
        // signs and is compared exactly.
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(direction[i], c.direction[i], 1e-12) << c.label << " cosine " << i;
        EXPECT_EQ(reader.record().cellspaceZ, c.z) << c.label;
    }
}
