#include "VLData.h"
#include "VLOrientationLabels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct LabelCase {
    const char *name;
    std::array<double, 9> direction; // row cosine, column cosine, normal (LPS)
    const char *top;
    const char *bottom;
    const char *left;
    const char *right;
};

const double nan = std::numeric_limits<double>::quiet_NaN();

// Row 0 is drawn at the top and column 0 at the left, so the right edge lies
// along the row cosine and the bottom edge along the column cosine.
const LabelCase cases[] = {
    {"axial", {1, 0, 0, 0, 1, 0, 0, 0, 1}, "A", "P", "R", "L"},
    {"coronal", {1, 0, 0, 0, 0, -1, 0, 1, 0}, "S", "I", "R", "L"},
    {"sagittal", {0, 1, 0, 0, 0, -1, -1, 0, 0}, "S", "I", "A", "P"},
    {"axial turned 30 degrees", {0.866025, -0.5, 0, 0.5, 0.866025, 0, 0, 0, 1}, "AR", "PL", "RP", "LA"},
    {"oblique, right and anterior", {-0.8, -0.6, 0, 0, 0, -1, 0.6, -0.8, 0}, "S", "I", "LP", "RA"},
    {"three components: the two strongest", {0.2, 0.9, -0.387298, 0, 0.395628, 0.918405, 0.98, -0.18, 0.08},
     "IA", "SP", "AS", "PI"},
    {"noise below the threshold", {1, 1e-5, -1e-5, 0, 1, 0, 0, 0, 1}, "A", "P", "R", "L"},
    {"no orientation", {0, 0, 0, 0, 0, 0, 0, 0, 0}, "", "", "", ""},
    {"not finite", {nan, 0, 0, 0, 1, 0, 0, 0, 1}, "", "", "", ""},
};

void PrintTo(const LabelCase &c, std::ostream *out) { *out << c.name; }

class OrientationLabels : public ::testing::TestWithParam<LabelCase> {};

} // namespace

TEST_P(OrientationLabels, NameTheEdgesFromTheCosines)
{
    const LabelCase &c = GetParam();
    const VLOrientationLabels labels = VLOrientationLabels::forDirection(c.direction);
    EXPECT_EQ(labels.top, c.top);
    EXPECT_EQ(labels.bottom, c.bottom);
    EXPECT_EQ(labels.left, c.left);
    EXPECT_EQ(labels.right, c.right);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrientationLabels, ::testing::ValuesIn(cases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The sample's axial identity is a stand-in and a volume without cosines has
// no orientation: neither shows letters; real cosines do.
TEST(OrientationLabelsOfVolumes, OnlyRealOrientationsGetLetters)
{
    VLData volume;
    EXPECT_TRUE(VLOrientationLabels::forVolume(volume).empty());
    volume.setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(VLOrientationLabels::forVolume(volume).top, "A");
    volume.setNominalDirection(true);
    EXPECT_TRUE(VLOrientationLabels::forVolume(volume).empty());
}
