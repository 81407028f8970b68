/*
 * Checks the display window worked out from 16-bit samples: its width is the distance between the
 * samples at the 1 % and 99 % ranks and its level is their midpoint, so a few extreme samples do
 * not stretch it. Equal samples give width 1 instead of 0. The second test builds small volumes
 * through volumeOf and checks that a slice index picks its own samples, and that there is no
 * window when the samples are missing.
 */
#include "VLAutoWindow.h"
#include "VLBytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::shared_ptr<VLData> volumeOf(const std::vector<int16_t> &samples, uint64_t width, uint64_t height, uint64_t depth)
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(width);
    volume->setHeight(height);
    volume->setDepth(depth);
    volume->setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(int16_t)));
    return volume;
}

} // namespace

TEST(AutoWindowTest, LevelAndWidthSpanTheFirstToTheNinetyNinthPercentile)
{
    struct Case {
        const char *name;
        std::vector<int16_t> samples;
        VLAutoWindow::Window expected;
    };
    std::vector<int16_t> ramp(1000);
    std::iota(ramp.begin(), ramp.end(), int16_t(-500)); // -500 … 499
    // 0 … 989 with five samples far out on each side: ranks 10 and 990 are 4 and 984.
    std::vector<int16_t> outliers(990);
    std::iota(outliers.begin(), outliers.end(), int16_t(0));
    outliers.insert(outliers.end(), 5, int16_t(-32768));
    outliers.insert(outliers.end(), 5, int16_t(32767));
    const Case cases[] = {
        // ranks 10 and 990 of a uniform ramp: -491 and 489
        {"uniform ramp", ramp, {-491 + 490, 980}},
        {"outliers left out", outliers, {4 + 490, 980}},
        {"constant", std::vector<int16_t>(50, -1000), {-1000, 1}},
        {"one sample", {7}, {7, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VLAutoWindow::forSamples(c.samples.data(), c.samples.size()), c.expected);
    }
}

TEST(AutoWindowTest, TheSliceAskedForIsTheOneMeasured)
{
    // Two slices of 10 × 10: the first all 0, the second 0 … 99 plus 1000.
    std::vector<int16_t> samples(200, 0);
    std::iota(samples.begin() + 100, samples.end(), int16_t(1000));
    const auto volume = volumeOf(samples, 10, 10, 2);
    EXPECT_EQ(VLAutoWindow::forSlice(*volume, 0), (VLAutoWindow::Window{0, 1}));
    // Of the 100 samples 1000 … 1099, ranks 1 and 99 are 1000 and 1098: width 98, level 1000 + 49.
    EXPECT_EQ(VLAutoWindow::forSlice(*volume, 1), (VLAutoWindow::Window{1000 + 49, 98}));
    // Slices count from 0, so a depth of 2 has no slice 2.
    EXPECT_FALSE(VLAutoWindow::forSlice(*volume, 2));
    EXPECT_FALSE(VLAutoWindow::forSamples(nullptr, 0));
    // A buffer shorter than its size says holds no such slice.
    EXPECT_FALSE(VLAutoWindow::forSlice(*volumeOf(std::vector<int16_t>(150, 0), 10, 10, 2), 1));
}
