/*
 * Builds stacks from header records made in memory, has VLStackOrder::arrange sort them and fill
 * in their geometry, and compares the result with values worked out by hand. Slices are ordered by
 * position along the normal where the positions and cosines are usable, and by instance number
 * otherwise. The last test carries an arranged stack on to a VLData through VLStackGeometry.
 */
#include "LogCapture.h"
#include "RecordBuilder.h"
#include "VLStackGeometry.h"
#include "VLStackOrder.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One input stack and what arrange should make of it. The flags come last with defaults, so that a
// case names them only if it expects uneven gaps or a tilt.
struct Case {
    const char *name;
    std::vector<VLHeaderRecord> slices;
    std::vector<int64_t> instances; // in the order expected
    VLStack::Order order;
    double spacingZ;
    std::array<double, 3> origin;
    bool varies = false;
    bool tilted = false;
};

VLStack stackOf(const std::vector<VLHeaderRecord> &slices)
{
    VLStack stack;
    stack.seriesUID = "1.2.3.1";
    stack.slices = slices;
    return stack;
}

std::vector<int64_t> instancesOf(const VLStack &stack)
{
    std::vector<int64_t> numbers;
    // A missing number becomes -1, which no case expects, so it shows as a mismatch.
    for (const VLHeaderRecord &slice : stack.slices)
        numbers.push_back(slice.instanceNumber.value_or(-1));
    return numbers;
}

const double infinite = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// The position in the plane is fixed, so slices differ in z alone. The builder is returned rather
// than a record so that a case can still replace the position or orientation.
RecordBuilder slice(size_t index, int64_t instance, double z)
{
    RecordBuilder builder(index);
    builder.instance(instance).at(-10, -20, z);
    return builder;
}

} // namespace

TEST(StackOrder, OrdersByPositionAlongTheNormalWithTheTrueSpacing)
{
    using O = VLStack::Order;
    // Spacing is measured along the normal: in the tilted case a step of (0, 1, 5) counts as 5,
    // not as its length of about 5.1. The positions 0, 2, 4, 8, 10 have gaps 2, 2, 4, 2 and so the
    // median 2. In the sagittal case the normal is -x, so x = 4 comes before x = 2. In instance
    // order the origin is the first slice's position if that is usable, as with the absurd
    // cosines, and zero otherwise; the spacing is 1 as no Spacing Between Slices is given.
    const std::vector<Case> cases = {
        {"instance numbers against the table direction",
         {slice(0, 1, 10), slice(1, 2, 5), slice(2, 3, 0)}, {3, 2, 1}, O::Position, 5.0, {-10, -20, 0}},
        {"file order mixed, 2.5 mm without Spacing Between Slices",
         {slice(0, 2, 2.5), slice(1, 4, 7.5), slice(2, 1, 0), slice(3, 3, 5)}, {1, 2, 3, 4}, O::Position, 2.5,
          {-10, -20, 0}},
        {"a missing slice: the median spacing, reported",
         {slice(0, 1, 0), slice(1, 2, 2), slice(2, 3, 4), slice(3, 4, 8), slice(4, 5, 10)}, {1, 2, 3, 4, 5},
         O::Position, 2.0, {-10, -20, 0}, true},
        {"gantry tilt: positions drift along y",
         {slice(0, 1, 0).at(-10, -20, 0), slice(1, 2, 0).at(-10, -19, 5), slice(2, 3, 0).at(-10, -18, 10)},
         {1, 2, 3}, O::Position, 5.0, {-10, -20, 0}, false, true},
        {"a sagittal stack: the normal (0,1,0) x (0,0,-1) points to the right (-x)",
         {RecordBuilder(0).instance(2).at(2, 0, 0).facing({0, 1, 0, 0, 0, -1}),
          RecordBuilder(1).instance(1).at(4, 0, 0).facing({0, 1, 0, 0, 0, -1})},
         {1, 2}, O::Position, 2.0, {4, 0, 0}},
        {"one slice", {slice(0, 1, 42)}, {1}, O::Position, 1.0, {-10, -20, 42}},
        {"a position missing: instance order",
         {slice(0, 2, 0), RecordBuilder(1).instance(1), slice(2, 3, 9)}, {1, 2, 3}, O::Instance, 1.0, {0, 0, 0}},
        {"a non-finite position: instance order",
         {slice(0, 2, 5), slice(1, 1, notANumber), slice(2, 3, infinite)}, {1, 2, 3}, O::Instance, 1.0, {0, 0, 0}},
        {"an absurd position: instance order",
         {slice(0, 1, 1e30), slice(1, 2, 0)}, {1, 2}, O::Instance, 1.0, {0, 0, 0}},
        {"absurd cosines: instance order",
         {slice(0, 2, 0), slice(1, 1, 5).facing({2, 0, 0, 0, 1, 0})}, {1, 2}, O::Instance, 1.0, {-10, -20, 5}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // arrange works in place, so each case gets a copy of its slices.
        VLStack stack = stackOf(test.slices);
        VLStackOrder::arrange(stack);
        EXPECT_EQ(instancesOf(stack), test.instances);
        EXPECT_EQ(stack.order, test.order);
        EXPECT_DOUBLE_EQ(stack.spacing[2], test.spacingZ);
        EXPECT_EQ(stack.origin, test.origin);
        EXPECT_EQ(stack.spacingVaries, test.varies);
        EXPECT_EQ(stack.tilted, test.tilted);
        // A notice is expected exactly when the gaps vary or the stack is tilted.
        EXPECT_EQ(stack.notice.empty(), !test.varies && !test.tilted);
    }
}

TEST(StackOrder, FillsDirectionAndPixelSpacingAndLogsOnce)
{
    std::vector<VLHeaderRecord> slices;
    for (int i = 0; i < 6; ++i) {
        // The last slice sits at 20 instead of 15, so the gaps are 3, 3, 3, 3 and 8.
        VLHeaderRecord record = slice(static_cast<size_t>(i), i + 1, i == 5 ? 20.0 : i * 3.0);
        // DICOM gives the distance between rows first, then between columns, so x gets 0.5 and y
        // gets 0.7 below.
        record.pixelSpacing = std::array<double, 2>{0.7, 0.5};
        record.orientation = std::array<double, 6>{1, 0, 0, 0, 0, -1}; // coronal
        // The normal of a coronal slice runs along y, so the uneven steps have to be in y; this
        // replaces the z position set by slice().
        record.position = std::array<double, 3>{0.0, i == 5 ? 20.0 : i * 3.0, 0.0};
        slices.push_back(record);
    }
    VLStack stack = stackOf(slices);
    LogCapture log;
    VLStackOrder::arrange(stack);
    // Normal = row × column = (1,0,0) × (0,0,-1) = (0,1,0).
    EXPECT_EQ(stack.direction, (std::array<double, 9>{1, 0, 0, 0, 0, -1, 0, 1, 0}));
    EXPECT_EQ(stack.spacing, (std::array<double, 3>{0.5, 0.7, 3.0}));
    EXPECT_EQ(log.countContaining("Slice distances vary from 3 to 8 mm; using the median 3 mm."), 1u);
    // The single view keeps the acquired slices; everything else gets a regular grid.
    EXPECT_EQ(stack.notice, "Uneven slice gaps 3.00\u2013" "8.00 mm: MPR, 3D and exports resampled to 3.00 mm");
    ASSERT_TRUE(stack.grid);
    // 20 mm in steps of 3 mm is 6.67 steps; seven steps need eight slices.
    EXPECT_EQ(stack.grid->grid().depth, 8u);
    EXPECT_DOUBLE_EQ(stack.grid->grid().spacing[2], 3.0);
}

// Without positions there is nothing to measure, so the spacing comes from the header value, and
// the direction is the identity.
TEST(StackOrder, InstanceOrderKeepsSpacingBetweenSlices)
{
    VLHeaderRecord first = RecordBuilder(0).instance(2);
    VLHeaderRecord second = RecordBuilder(1).instance(1);
    first.spacingBetweenSlices = second.spacingBetweenSlices = 4.0;
    VLStack stack = stackOf({first, second});
    VLStackOrder::arrange(stack);
    EXPECT_EQ(instancesOf(stack), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(stack.order, VLStack::Order::Instance);
    EXPECT_EQ(stack.spacing[2], 4.0);
    EXPECT_EQ(stack.direction, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(StackOrder, TheVolumeReceivesTheStacksGeometry)
{
    // With the normal along -x the slice at x = 4 comes first although its instance number is
    // higher, the origin is its position, and the distance to x = 1 is 3.
    VLStack stack = stackOf({slice(0, 2, 4.0).facing({0, 1, 0, 0, 0, -1}).at(4, 1, 2),
                             slice(1, 1, 0).facing({0, 1, 0, 0, 0, -1}).at(1, 1, 2)});
    // Set on the slice that stays first after arranging.
    stack.slices[0].pixelSpacing = std::array<double, 2>{0.75, 0.5};
    VLStackOrder::arrange(stack);
    VLData volume;
    // Set beforehand to show that applyTo leaves the volume's size alone.
    volume.setWidth(4);
    VLStackGeometry::applyTo(stack, volume);
    EXPECT_EQ(volume.width(), 4u);
    // 0.5, 0.75 and 3 have exact float values, so plain equality holds here.
    EXPECT_EQ(volume.cellspaceX(), 0.5f);
    EXPECT_EQ(volume.cellspaceY(), 0.75f);
    EXPECT_EQ(volume.cellspaceZ(), 3.0f);
    EXPECT_EQ(volume.origin(), (std::array<double, 3>{4, 1, 2}));
    EXPECT_EQ(volume.direction(), (std::array<double, 9>{0, 1, 0, 0, 0, -1, -1, 0, 0}));
}
