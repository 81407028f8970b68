/*
 * Checks VLPlaneExtract against a slow reference and against small results worked out by hand. A
 * random volume goes through both extract and naivePlane, and the two vectors must be equal for
 * each axis, slab, count and index tried. The remaining tests pin down the rounding of means, the
 * plane shapes, the refusals and the parsing of names. The volumes come from volumeOf, so they
 * share one set of spacings.
 */
#include "VLPlaneExtract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// A small volume of samples spread over the whole int16 range, extremes included.
std::shared_ptr<VLData> volumeOf(uint64_t w, uint64_t h, uint64_t d, const std::vector<int16_t> &samples)
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(w);
    volume->setHeight(h);
    volume->setDepth(d);
    // The three spacings differ, so a column or row spacing taken from the wrong axis shows up in
    // the shape test.
    volume->setCellspaceX(0.5f);
    volume->setCellspaceY(0.75f);
    volume->setCellspaceZ(2.0f);
    // The length is in bytes, two per sample. The caller must pass exactly w * h * d samples,
    // since nothing here compares the two.
    volume->setData(VLBytes::copyOf(samples.data(), samples.size() * sizeof(int16_t)));
    return volume;
}

std::shared_ptr<VLData> randomVolume(uint64_t w, uint64_t h, uint64_t d)
{
    // The fixed seed repeats the same samples on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(w * h * d);
    for (int16_t &sample : samples)
        sample = static_cast<int16_t>(value(random));
    // Both extremes are planted because 210 random draws would rarely hit them. This needs a
    // volume of at least two samples.
    samples[0] = -32768;
    samples[1] = 32767;
    return volumeOf(w, h, d, samples);
}

// The plane worked out sample by sample, straight from the definitions: the
// voxel (x, y, z) each output sample and slab plane stands for, then the
// combination in doubles.
std::vector<int16_t> naivePlane(const VLData &volume, const VLPlaneRequest &request)
{
    const auto *s = reinterpret_cast<const int16_t *>(volume.data()->data());
    const int64_t w = int64_t(volume.width()), h = int64_t(volume.height()), d = int64_t(volume.depth());
    // For the 7 × 5 × 6 volume this gives axial planes of 7 × 5 (6 of them), coronal planes of 7 ×
    // 6 (5 of them) and sagittal planes of 5 × 6 (7 of them).
    const int64_t columns = request.axis == VLPlaneAxis::sagittal ? h : w;
    const int64_t rows = request.axis == VLPlaneAxis::axial ? h : d;
    const int64_t planes = request.axis == VLPlaneAxis::axial ? d : request.axis == VLPlaneAxis::coronal ? h : w;
    // A thin slab reads one plane whatever count the request carries.
    const int64_t count = request.slab == VLPlaneSlab::thin ? 1 : request.count;
    std::vector<int16_t> out;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < columns; ++c) {
            std::vector<int> values;
            // An odd count is centred on the index and an even one takes its extra plane below it:
            // at index 2, a count of 3 covers planes 1 to 3 and a count of 4 covers 0 to 3.
            for (int64_t p = request.index - count / 2; p <= request.index + (count + 1) / 2 - 1; ++p) {
                // Planes outside the volume are dropped rather than repeated, so they weigh
                // nothing in a mean.
                if (p < 0 || p >= planes)
                    continue;
                int64_t x = c, y = r, z = p;
                if (request.axis == VLPlaneAxis::coronal)
                    y = p, z = r;
                if (request.axis == VLPlaneAxis::sagittal)
                    x = p, y = c, z = r;
                values.push_back(s[(z * h + y) * w + x]);
            }
            // The window holds the index itself, so values is not empty as long as the index lies
            // inside the axis and the count is at least 1. For a thin slab this is already the
            // result.
            double result = values[0];
            if (request.slab == VLPlaneSlab::max)
                result = *std::max_element(values.begin(), values.end());
            if (request.slab == VLPlaneSlab::min)
                result = *std::min_element(values.begin(), values.end());
            if (request.slab == VLPlaneSlab::mean) {
                double sum = 0;
                for (int v : values)
                    sum += v;
                result = std::round(sum / double(values.size())); // halves away from zero
            }
            out.push_back(static_cast<int16_t>(result));
        }
    }
    return out;
}

} // namespace

TEST(PlaneExtract, EveryPlaneSlabAndCountMatchesTheSampleBySampleResult)
{
    const auto volume = randomVolume(7, 5, 6);
    const VLPlaneAxis axes[] = {VLPlaneAxis::axial, VLPlaneAxis::coronal, VLPlaneAxis::sagittal};
    const VLPlaneSlab slabs[] = {VLPlaneSlab::thin, VLPlaneSlab::max, VLPlaneSlab::min, VLPlaneSlab::mean};
    // Odd and even counts, and one larger than any axis, so that clamping shows at the edges.
    const int64_t counts[] = {1, 2, 3, 4, 5, 20};
    for (VLPlaneAxis axis : axes) {
        const int64_t planes = int64_t(VLPlaneExtract::planesAlong(*volume, axis));
        for (VLPlaneSlab slab : slabs) {
            for (int64_t count : counts) {
                // These indices reach both ends of the axis, where the window is cut, as well as
                // its middle.
                for (int64_t index : {int64_t(0), int64_t(1), planes / 2, planes - 2, planes - 1}) {
                    const VLPlaneRequest request{axis, index, slab, count};
                    SCOPED_TRACE(std::string(VLPlaneExtract::nameOf(axis)) + " slab " +
                                 std::to_string(int(slab)) + " count " + std::to_string(count) + " index " +
                                 std::to_string(index));
                    EXPECT_EQ(VLPlaneExtract::extract(*volume, request), naivePlane(*volume, request));
                }
            }
        }
    }
}

TEST(PlaneExtract, MeanRoundsHalvesAwayFromZero)
{
    // Two planes of 1 × 4: means −3.5, −2.5, 2.5, −0.5.
    const auto volume = volumeOf(4, 1, 2, {-3, -2, 2, 0, -4, -3, 3, -1});
    const VLPlaneRequest request{VLPlaneAxis::axial, 1, VLPlaneSlab::mean, 2}; // planes 0 and 1
    // The first sample is (-3 + -4) / 2 = -3.5, which becomes -4. Truncation would give -3, and so
    // would adding a half and taking the floor.
    EXPECT_EQ(VLPlaneExtract::extract(*volume, request), (std::vector<int16_t>{-4, -3, 3, -1}));
    // The mean of the planes actually used: at index 0 a count of 3 reads planes 0 and 1 only.
    const VLPlaneRequest clamped{VLPlaneAxis::axial, 0, VLPlaneSlab::mean, 3};
    // The window -1 to 1 loses plane -1. Dividing by the requested 3 instead of the 2 planes read
    // would turn the first sample into -7 / 3, rounded to -2.
    EXPECT_EQ(VLPlaneExtract::extract(*volume, clamped), (std::vector<int16_t>{-4, -3, 3, -1}));
}

TEST(PlaneExtract, ShapesAndSpacingFollowThePlane)
{
    const auto volume = randomVolume(7, 5, 6);
    const struct {
        VLPlaneAxis axis;
        uint64_t width, height;
        double column, row;
    } cases[] = {{VLPlaneAxis::axial, 7, 5, 0.5, 0.75},
                 {VLPlaneAxis::coronal, 7, 6, 0.5, 2.0},
                 {VLPlaneAxis::sagittal, 5, 6, 0.75, 2.0}};
    for (const auto &c : cases) {
        const VLPlaneShape shape = VLPlaneExtract::shapeOf(*volume, c.axis);
        EXPECT_EQ(shape.width, c.width);
        EXPECT_EQ(shape.height, c.height);
        // Exact comparison works because 0.5, 0.75 and 2.0 have exact binary values, as float and
        // as double.
        EXPECT_EQ(shape.columnSpacing, c.column);
        EXPECT_EQ(shape.rowSpacing, c.row);
    }
}

TEST(PlaneExtract, RefusesWhatItCannotAnswer)
{
    const auto volume = randomVolume(7, 5, 6);
    auto shortVolume = randomVolume(7, 5, 6);
    // One sample is cut off the end: 418 bytes remain where 7 × 5 × 6 samples need 420. Plane 0
    // would still fit, so the refusal has to come from the size of the whole buffer.
    shortVolume->setData(VLBytes::copyOf(volume->data()->data(), volume->data()->size() - 2));
    const struct {
        const char *label;
        const VLData &volume;
        VLPlaneRequest request;
    } cases[] = {
        {"negative index", *volume, {VLPlaneAxis::axial, -1, VLPlaneSlab::thin, 1}},
        {"axial past the depth", *volume, {VLPlaneAxis::axial, 6, VLPlaneSlab::thin, 1}},
        {"coronal past the height", *volume, {VLPlaneAxis::coronal, 5, VLPlaneSlab::max, 2}},
        {"sagittal past the width", *volume, {VLPlaneAxis::sagittal, 7, VLPlaneSlab::thin, 1}},
        {"count 0", *volume, {VLPlaneAxis::axial, 0, VLPlaneSlab::mean, 0}},
        {"buffer short of the volume", *shortVolume, {VLPlaneAxis::axial, 0, VLPlaneSlab::thin, 1}},
    };
    // The three entry points must agree on each case: problem gives a reason, extract returns
    // nothing, and extractInto returns false without writing.
    for (const auto &c : cases) {
        EXPECT_FALSE(VLPlaneExtract::problem(c.volume, c.request).empty()) << c.label;
        EXPECT_TRUE(VLPlaneExtract::extract(c.volume, c.request).empty()) << c.label;
        // One sample is enough as a destination because a refused request must not write at all.
        int16_t untouched = 99;
        EXPECT_FALSE(VLPlaneExtract::extractInto(c.volume, c.request, &untouched)) << c.label;
        EXPECT_EQ(untouched, 99) << c.label;
    }
}

TEST(PlaneExtract, ReadsPlaneAndSlabNames)
{
    EXPECT_EQ(VLPlaneExtract::axisNamed("coronal"), VLPlaneAxis::coronal);
    EXPECT_FALSE(VLPlaneExtract::axisNamed("oblique"));
    const auto mean = VLPlaneExtract::slabNamed("mean:20");
    // Stops the test here if parsing failed, as the next lines dereference the result.
    ASSERT_TRUE(mean);
    EXPECT_EQ(mean->slab, VLPlaneSlab::mean);
    EXPECT_EQ(mean->count, 20);
    // In turn: no count, an empty count, zero, a negative count, trailing text, an unknown slab
    // name, no name, and a count too large for 64 bits.
    for (const char *bad : {"max", "max:", "max:0", "min:-1", "mean:2x", "avg:3", ":3", "max:99999999999999999999"})
        EXPECT_FALSE(VLPlaneExtract::slabNamed(bad)) << bad;
}
