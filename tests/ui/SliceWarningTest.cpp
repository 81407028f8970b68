// The overlay's short warning for a stack of uneven or tilted slices, from
// the grid plan the loader made for it.

#include "VLGridPlan.h"
#include "VLSliceWarning.h"
#include "VLStack.h"
#include "VLVolumeSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Axial slices of 4 × 4 at the given heights, each shifted sideways by drift
// mm per mm of height (a gantry tilt).
VLOpenedVolume stackAt(const std::vector<double> &heights, double drift)
{
    VLGridInput input;
    for (double z : heights)
        input.positions.push_back({0.0, drift * z, z});
    input.row = {1, 0, 0};
    input.column = {0, 1, 0};
    input.columnSpacing = input.rowSpacing = 1.0;
    input.width = input.height = 4;
    VLStack stack;
    VLResult<VLGridPlan> plan = VLGridPlan::make(input);
    if (plan.ok() && plan.value().needed())
        stack.grid = std::move(plan.value());
    VLOpenedVolume opened;
    opened.stack = std::make_shared<const VLStack>(std::move(stack));
    return opened;
}

} // namespace

TEST(SliceWarning, NamesGapsAndTiltInAShortLine)
{
    const struct {
        const char *name;
        VLOpenedVolume opened;
        QString warning;
    } cases[] = {
        {"even and straight", stackAt({0, 2, 4, 6}, 0.0), QString()},
        {"uneven gaps", stackAt({0, 1.1, 2.2, 9.2}, 0.0), QStringLiteral("gaps 1.1–7.0 mm")},
        {"tilted", stackAt({0, 2, 4, 6}, 0.5), QStringLiteral("tilt 26.6°")},
        {"no stack (NRRD, NIfTI)", VLOpenedVolume{}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VLSliceWarning::forVolume(c.opened).toStdString(), c.warning.toStdString()) << c.name;
}
