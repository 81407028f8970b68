/*
 * Chooses how many neighbouring voxels to join along each axis so that a volume fits a GPU's
 * texture side and memory budget, and words the outcome for the user. toFit meets the side limit
 * first and then raises factors until the budget is met, measuring each step through reducedSize.
 * describe expects the same size and limits that toFit was given, as it works out the cause from
 * them again. Only sizes are handled here, no samples.
 */
#include "VLReduction.h"

#include <algorithm>

namespace {

// Rounds up so that leftover samples form a last, smaller group: 5 samples by 2 make 3. The factor
// must not be zero.
uint64_t groups(uint64_t samples, uint64_t factor) { return (samples + factor - 1) / factor; }

// Two-byte samples of a size, saturating instead of wrapping.
uint64_t bytesOf(const std::array<uint64_t, 3> &size)
{
    uint64_t bytes = 2;
    for (const uint64_t side : size)
        if (__builtin_mul_overflow(bytes, side, &bytes))
            return UINT64_MAX;
    return bytes;
}

const char *const axisName[3] = {"x", "y", "z"};

std::string sideText(const std::array<uint64_t, 3> &size, size_t axis)
{
    const std::string count = std::to_string(size[axis]);
    if (axis == 2)
        return count + " slices";
    return count + (axis == 0 ? " columns" : " rows");
}

} // namespace

VLReduction VLReduction::toFit(const std::array<uint64_t, 3> &size, uint64_t maxSide, uint64_t budgetBytes)
{
    // Without a side limit the budget is not applied either, and all factors stay 1.
    VLReduction reduction;
    if (maxSide == 0)
        return reduction;
    // Dividing the side by the limit, rounded up, gives the smallest factor that fits: 2600
    // against 2048 gives 2, leaving 1300. The lower bound of 1 covers an empty side.
    for (size_t axis = 0; axis < 3; ++axis)
        reduction.factor[axis] = std::max<uint64_t>(1, groups(size[axis], maxSide));
    if (budgetBytes == 0)
        return reduction;
    // Joining the longest side first keeps the voxels as near cubes as the
    // budget allows; every step shrinks the samples, so the loop ends.
    while (bytesOf(reduction.reducedSize(size)) > budgetBytes) {
        const std::array<uint64_t, 3> left = reduction.reducedSize(size);
        const size_t axis = size_t(std::max_element(left.begin(), left.end()) - left.begin());
        // Once the longest side is a single sample nothing can shrink further, so a budget too
        // small even for that ends the loop here.
        if (left[axis] <= 1)
            break;
        // One step may leave the count unchanged, so the factor moves on until it drops. A side of
        // 10 at factor 5 leaves 2 groups, as do 6 to 9, so the next useful factor is 10.
        ++reduction.factor[axis];
        while (reduction.factor[axis] < size[axis] &&
               groups(size[axis], reduction.factor[axis]) == left[axis])
            ++reduction.factor[axis];
    }
    return reduction;
}

std::array<uint64_t, 3> VLReduction::reducedSize(const std::array<uint64_t, 3> &size) const
{
    return {groups(size[0], factor[0]), groups(size[1], factor[1]), groups(size[2], factor[2])};
}

std::string VLReduction::describe(const std::array<uint64_t, 3> &size, uint64_t maxSide, uint64_t budgetBytes) const
{
    if (!needed())
        return {};
    std::string factors;
    std::string tooLong;
    for (size_t axis = 0; axis < 3; ++axis) {
        if (factor[axis] == 1)
            continue;
        factors += (factors.empty() ? "" : " and ") + std::string("1/") + std::to_string(factor[axis]) + " along " +
                   axisName[axis];
        if (size[axis] > maxSide)
            tooLong += (tooLong.empty() ? "" : " and ") + sideText(size, axis);
    }
    std::string text = "3D and MPR at " + factors + ": ";
    // A side over the limit is named in preference to the budget, even when both played a part.
    if (!tooLong.empty())
        return text + tooLong + " exceed this GPU's " + std::to_string(maxSide);
    return text + std::to_string(size[0]) + " × " + std::to_string(size[1]) + " × " + std::to_string(size[2]) +
           " samples exceed the GPU budget of " + std::to_string(budgetBytes >> 20) + " MiB";
}
