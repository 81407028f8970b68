/*
 * Copies one index plane, or a slab of neighbouring planes joined by maximum, minimum or mean, out
 * of a volume's signed 16-bit samples. A request passes problem() first; planesUsed then clips the
 * slab to the volume, walkFor turns the axis and first plane into strides, and walkRows runs the
 * same loop for all three axes. Contiguous rows are combined whole, while a sagittal row gathers
 * each output sample from a short run along x. Nothing is kept between calls, and the sizes from
 * shapeOf must agree with the rows walkFor describes.
 */
#include "VLPlaneExtract.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Where the samples a plane reads lie: out[i] combines the samples at
// base + i × elementStride + k × planeStride for k in 0 … count − 1, and
// each of the plane's rows starts rowStride after the one before.
struct Walk {
    // Offsets and strides count samples, not bytes, because they are added to int16_t pointers.
    uint64_t base = 0;
    uint64_t elementStride = 0;
    uint64_t planeStride = 0;
    uint64_t rowStride = 0;
    uint64_t rowLength = 0;
    uint64_t rows = 0;
};

// The nearest integer to sum / count, halves away from zero, in integers so
// that no sum is too large for a double to hold exactly.
int16_t roundedMean(int64_t sum, int64_t count)
{
    // Integer division truncates, so the rounding is done on the magnitude and the sign put back
    // after. Sum −5 over 2 gives (10 + 2) / 4 = 3, hence −3; sum 7 over 3 gives (14 + 3) / 6 = 2.
    // The count must be above zero.
    const int64_t magnitude = (2 * (sum < 0 ? -sum : sum) + count) / (2 * count);
    return static_cast<int16_t>(sum < 0 ? -magnitude : magnitude);
}

// Combines count neighbouring planes element by element for rows whose
// elements are contiguous (elementStride 1): the inner loop runs along
// memory and vectorises. Sum is wide enough for count samples.
template <typename Sum>
void combineContiguous(const int16_t *first, uint64_t length, uint64_t planeStride, uint64_t count,
                       VLPlaneSlab slab, int16_t *out, std::vector<Sum> &sums)
{
    // The sums run over all planes before one rounding at the end; rounding plane by plane would
    // pile up error. assign() clears what the previous row left but reuses its memory.
    if (slab == VLPlaneSlab::mean) {
        sums.assign(length, 0);
        for (uint64_t k = 0; k < count; ++k) {
            const int16_t *plane = first + k * planeStride;
            for (uint64_t i = 0; i < length; ++i)
                sums[i] += plane[i];
        }
        for (uint64_t i = 0; i < length; ++i)
            out[i] = roundedMean(sums[i], static_cast<int64_t>(count));
        return;
    }
    // The first plane seeds the result, so the loop starts at 1. With a count of 1 this is a plain
    // copy, which is how a single plane is served.
    std::memcpy(out, first, length * sizeof(int16_t));
    for (uint64_t k = 1; k < count; ++k) {
        const int16_t *plane = first + k * planeStride;
        if (slab == VLPlaneSlab::max)
            for (uint64_t i = 0; i < length; ++i)
                out[i] = std::max(out[i], plane[i]);
        else
            for (uint64_t i = 0; i < length; ++i)
                out[i] = std::min(out[i], plane[i]);
    }
}

// One output sample from count samples lying next to each other in memory
// (the sagittal slab walks x, the volume's fastest axis).
int16_t combineRun(const int16_t *run, uint64_t count, VLPlaneSlab slab)
{
    // The run must hold at least one sample, since max_element and min_element return the end of
    // an empty run. planesUsed keeps the index plane itself, so its count is never zero for a
    // request that passed problem().
    if (slab == VLPlaneSlab::max)
        return *std::max_element(run, run + count);
    if (slab == VLPlaneSlab::min)
        return *std::min_element(run, run + count);
    int64_t sum = 0;
    for (uint64_t k = 0; k < count; ++k)
        sum += run[k];
    return roundedMean(sum, static_cast<int64_t>(count));
}

// Takes for granted that neighbouring planes lie one sample apart, so planeStride is not read.
// That holds for the sagittal walk, the one whose elements are a whole volume row apart.
void combineStrided(const int16_t *first, const Walk &walk, uint64_t count, VLPlaneSlab slab, int16_t *out)
{
    for (uint64_t i = 0; i < walk.rowLength; ++i)
        out[i] = combineRun(first + i * walk.elementStride, count, slab);
}

// Each row of the plane in turn; rows of contiguous elements combine whole
// neighbouring rows (or, for axial, whole planes as one row).
void walkRows(const int16_t *samples, const Walk &walk, uint64_t count, VLPlaneSlab slab, int16_t *out)
{
    // Declared outside the row loop so that a coronal slab allocates its sums once, not once per
    // row. A call fills at most one of the two.
    std::vector<int32_t> sums32;
    std::vector<int64_t> sums64;
    // 65,536 samples of at most 32,768 in magnitude still fit 32 bits.
    const bool narrow = count <= 65536;
    for (uint64_t row = 0; row < walk.rows; ++row) {
        const int16_t *first = samples + walk.base + row * walk.rowStride;
        int16_t *target = out + row * walk.rowLength;
        // A sagittal plane of a volume one voxel wide also has elementStride 1 and takes the
        // contiguous path. That is right: its y neighbours then touch in memory, and the slab is
        // clipped to one plane.
        if (walk.elementStride != 1)
            combineStrided(first, walk, count, slab, target);
        else if (narrow)
            combineContiguous(first, walk.rowLength, walk.planeStride, count, slab, target, sums32);
        else
            combineContiguous(first, walk.rowLength, walk.planeStride, count, slab, target, sums64);
    }
}

// Sample (x, y, z) lies at x + y × w + z × w × h. In a 4 × 3 × 2 volume the coronal plane y = 1
// has base 4, planeStride 4 and rowStride 12, so its two rows start at samples 4 and 16.
Walk walkFor(const VLData &volume, VLPlaneAxis axis, uint64_t firstPlane)
{
    const uint64_t w = volume.width(), h = volume.height(), d = volume.depth();
    switch (axis) {
    case VLPlaneAxis::axial: // one row: the whole contiguous plane
        return {firstPlane * w * h, 1, w * h, 0, w * h, 1};
    case VLPlaneAxis::coronal:
        return {firstPlane * w, 1, w, w * h, w, d};
    case VLPlaneAxis::sagittal:
        return {firstPlane, w, 1, w * h, h, d};
    }
    // Reached only by a value outside the enumerators; zero rows make walkRows write nothing.
    return {};
}

// The product is checked for overflow at each step, because a wrapped size could come out small
// and let a short buffer pass. A buffer longer than the volume is accepted.
bool holdsVolume(const VLData &volume)
{
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(volume.width(), volume.height(), &bytes) ||
        __builtin_mul_overflow(bytes, volume.depth(), &bytes) || __builtin_mul_overflow(bytes, uint64_t(2), &bytes))
        return false;
    return volume.data() && volume.data()->size() >= bytes;
}

} // namespace

// Matches whole lower-case names exactly; it reads back what nameOf writes.
std::optional<VLPlaneAxis> VLPlaneExtract::axisNamed(std::string_view name)
{
    if (name == "axial")
        return VLPlaneAxis::axial;
    if (name == "coronal")
        return VLPlaneAxis::coronal;
    if (name == "sagittal")
        return VLPlaneAxis::sagittal;
    return std::nullopt;
}

const char *VLPlaneExtract::nameOf(VLPlaneAxis axis)
{
    switch (axis) {
    case VLPlaneAxis::axial:
        return "axial";
    case VLPlaneAxis::coronal:
        return "coronal";
    case VLPlaneAxis::sagittal:
        return "sagittal";
    }
    return "";
}

// Fills in only the slab and count; axis and index keep their defaults for the caller to set.
// "max:5" gives the maximum over five planes.
std::optional<VLPlaneRequest> VLPlaneExtract::slabNamed(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view mode = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);
    VLPlaneRequest request;
    if (mode == "max")
        request.slab = VLPlaneSlab::max;
    else if (mode == "min")
        request.slab = VLPlaneSlab::min;
    else if (mode == "mean")
        request.slab = VLPlaneSlab::mean;
    else
        return std::nullopt;
    // from_chars stops at the first character it cannot use, so the end pointer is compared to
    // refuse "max:5x" and "max:3:4". A number too large for 64 bits sets ec, and "mean:-3" parses
    // but fails the test against 1.
    const char *end = digits.data() + digits.size();
    const auto parsed = std::from_chars(digits.data(), end, request.count);
    if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != end || request.count < 1)
        return std::nullopt;
    return request;
}

// Width and height here must equal rowLength × rows of walkFor in total, since extract sizes its
// buffer from this shape and walkRows fills it from the walk.
VLPlaneShape VLPlaneExtract::shapeOf(const VLData &volume, VLPlaneAxis axis)
{
    switch (axis) {
    case VLPlaneAxis::axial:
        return {volume.width(), volume.height(), volume.cellspaceX(), volume.cellspaceY()};
    case VLPlaneAxis::coronal:
        return {volume.width(), volume.depth(), volume.cellspaceX(), volume.cellspaceZ()};
    case VLPlaneAxis::sagittal:
        return {volume.height(), volume.depth(), volume.cellspaceY(), volume.cellspaceZ()};
    }
    return {};
}

uint64_t VLPlaneExtract::planesAlong(const VLData &volume, VLPlaneAxis axis)
{
    switch (axis) {
    case VLPlaneAxis::axial:
        return volume.depth();
    case VLPlaneAxis::coronal:
        return volume.height();
    case VLPlaneAxis::sagittal:
        return volume.width();
    }
    return 0;
}

// The sign is tested before the cast, so a negative index never becomes a huge unsigned one. An
// axis without planes fits no index.
bool VLPlaneExtract::indexFits(const VLData &volume, const VLPlaneRequest &request)
{
    return request.index >= 0 && static_cast<uint64_t>(request.index) < planesAlong(volume, request.axis);
}

// A count below 1 is refused for a thin request too, although planesUsed ignores the count there.
std::string VLPlaneExtract::problem(const VLData &volume, const VLPlaneRequest &request)
{
    const uint64_t planes = planesAlong(volume, request.axis);
    if (!indexFits(volume, request))
        return "index " + std::to_string(request.index) + " lies outside the " + std::to_string(planes) + " " +
               nameOf(request.axis) + " planes";
    if (request.count < 1)
        return "a slab needs at least one plane";
    if (!holdsVolume(volume))
        return "the volume's buffer does not hold all of its samples";
    return {};
}

// Needs a request that passed problem(). With 10 planes, index 1 and count 4, below is 2 and above
// is 1: the planes −1 … 2 are clipped to 0 … 2, so the range is 3 planes from 0 and a mean divides
// by 3.
VLPlaneExtract::Range VLPlaneExtract::planesUsed(const VLData &volume, const VLPlaneRequest &request)
{
    const int64_t count = request.slab == VLPlaneSlab::thin ? 1 : request.count;
    const int64_t last = static_cast<int64_t>(planesAlong(volume, request.axis)) - 1;
    // index − ⌊count/2⌋ … index + ⌈count/2⌉ − 1, written so that no count overflows.
    const int64_t below = count / 2;
    const int64_t above = count / 2 + count % 2 - 1;
    const int64_t first = std::max<int64_t>(0, request.index - below);
    // Comparing above with the room left after the index avoids the addition that could overflow
    // for a huge count. With last = 9, index 8 and count 5, above is 2 but only 1 is left, so the
    // slab ends at 9.
    const int64_t end = above >= last - request.index ? last : request.index + above;
    return {static_cast<uint64_t>(first), static_cast<uint64_t>(end - first + 1)};
}

// The caller owns out and must give it room for the whole plane; its length cannot be checked
// here.
bool VLPlaneExtract::extractInto(const VLData &volume, const VLPlaneRequest &request, int16_t *out)
{
    if (!problem(volume, request).empty())
        return false;
    const Range planes = planesUsed(volume, request);
    const auto *samples = reinterpret_cast<const int16_t *>(volume.data()->data());
    // With one plane left all modes give the same samples, so max is used for its direct copy. It
    // also replaces thin, which the combining functions have no case for and would treat as a
    // minimum or a mean.
    const VLPlaneSlab slab = planes.count == 1 ? VLPlaneSlab::max : request.slab;
    walkRows(samples, walkFor(volume, request.axis, planes.first), planes.count, slab, out);
    return true;
}

// Checking before the allocation keeps a size whose product overflows, or one the buffer does not
// back, from deciding how much memory is asked for.
std::vector<int16_t> VLPlaneExtract::extract(const VLData &volume, const VLPlaneRequest &request)
{
    if (!problem(volume, request).empty())
        return {};
    const VLPlaneShape shape = shapeOf(volume, request.axis);
    std::vector<int16_t> out(shape.width * shape.height);
    extractInto(volume, request, out.data());
    return out;
}
