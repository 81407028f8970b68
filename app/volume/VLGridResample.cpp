#include "VLGridResample.h"

#include "VLHugePages.h"
#include "VLWorkers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Offsets this close to a whole pixel or plane are that pixel or plane: the
// positions were rounded when they were written.
constexpr double snap = 1e-6;

// One acquired row as the grid sees it: grid sample i reads row[i].
struct Tap {
    const int16_t *row;
    float weight;
};

// out[i] = Σ weight × row[i], rounded half up and kept in range. Taps is a
// constant so that the sum unrolls and the loop over i vectorises.
template <size_t Taps>
[[gnu::always_inline]] inline void blend(const Tap *taps, int16_t *__restrict out, size_t count)
{
    std::array<const int16_t *__restrict, Taps> rows;
    std::array<float, Taps> weights;
    for (size_t t = 0; t < Taps; ++t) {
        rows[t] = taps[t].row;
        weights[t] = taps[t].weight;
    }
    for (size_t i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (size_t t = 0; t < Taps; ++t)
            sum += weights[t] * float(rows[t][i]);
        // Offset to positive values so that truncation rounds half up.
        const float rounded = std::clamp(sum + 32768.5f, 0.0f, 65535.0f);
        out[i] = int16_t(int32_t(rounded) - 32768);
    }
}

[[gnu::always_inline]] inline void blendTaps(const Tap *taps, size_t tapCount, int16_t *out, size_t count)
{
    switch (tapCount) {
    case 1: return blend<1>(taps, out, count);
    case 2: return blend<2>(taps, out, count);
    case 3: return blend<3>(taps, out, count);
    case 4: return blend<4>(taps, out, count);
    case 5: return blend<5>(taps, out, count);
    case 6: return blend<6>(taps, out, count);
    case 7: return blend<7>(taps, out, count);
    default: return blend<8>(taps, out, count);
    }
}

void blendPortable(const Tap *taps, size_t tapCount, int16_t *out, size_t count)
{
    blendTaps(taps, tapCount, out, count);
}

// On x86 the blend is built twice, for AVX2 and for any x86-64, and chosen at
// run time: twice the lanes where the processor has them. (A check at run
// time rather than an ifunc: the sanitizers' runtimes are not up yet when
// ifunc resolvers run.)
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void blendAvx2(const Tap *taps, size_t tapCount, int16_t *out, size_t count)
{
    blendTaps(taps, tapCount, out, count);
}

void blendAny(const Tap *taps, size_t tapCount, int16_t *out, size_t count)
{
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2)
        blendAvx2(taps, tapCount, out, count);
    else
        blendPortable(taps, tapCount, out, count);
}
#else
void blendAny(const Tap *taps, size_t tapCount, int16_t *out, size_t count)
{
    blendPortable(taps, tapCount, out, count);
}
#endif

// A whole and a fractional part of an offset in pixels, the fraction in
// [0, 1) and zero when the offset is a whole pixel but for rounding.
struct Split {
    int64_t whole = 0;
    double fraction = 0;
};

Split split(double offset)
{
    Split s{int64_t(std::floor(offset + snap)), 0.0};
    s.fraction = std::max(0.0, offset - double(s.whole));
    if (s.fraction < snap)
        s.fraction = 0.0;
    return s;
}

// One acquired slice as one grid plane sees it: its samples, its share of the
// plane's value, and the shift from grid column and row to its own.
struct Source {
    const int16_t *samples = nullptr;
    double weight = 0;
    Split column;
    Split row;
    // The grid columns whose samples (and right-hand neighbours, when the
    // column fraction is not zero) lie inside the slice.
    int64_t first = 0;
    int64_t end = 0;
};

class PlaneFill {
public:
    PlaneFill(const VLData &acquired, const VLGridPlan &plan, int16_t lowest, int16_t *grid)
        : acquired_(reinterpret_cast<const int16_t *>(acquired.data()->data())), plan_(plan), lowest_(lowest),
          grid_(grid), width_(int64_t(plan.acquiredWidth())), height_(int64_t(plan.acquiredHeight())),
          gridWidth_(int64_t(plan.grid().width))
    {
    }

    void fill(uint64_t plane) const
    {
        int16_t *out = grid_ + plane * plan_.grid().width * plan_.grid().height;
        const std::vector<Source> sources = bracket(double(plane));
        for (uint64_t j = 0; j < plan_.grid().height; ++j)
            fillRow(sources, int64_t(j), out + j * plan_.grid().width);
    }

private:
    // The acquired slices on either side of the plane, with their weights;
    // none outside the slices or inside an open gap.
    std::vector<Source> bracket(double plane) const
    {
        const std::vector<VLGridSlice> &slices = plan_.slices();
        const auto after = std::lower_bound(slices.begin(), slices.end(), plane - snap,
                                            [](const VLGridSlice &slice, double p) { return slice.plane < p; });
        if (after == slices.end())
            return {};
        const size_t k = size_t(after - slices.begin());
        if (std::fabs(after->plane - plane) <= snap)
            return {source(k, 1.0)};
        if (k == 0 || slices[k - 1].openAfter)
            return {};
        const double fraction = (plane - slices[k - 1].plane) / (slices[k].plane - slices[k - 1].plane);
        return {source(k - 1, 1.0 - fraction), source(k, fraction)};
    }

    Source source(size_t k, double weight) const
    {
        const VLGridSlice &slice = plan_.slices()[k];
        Source s;
        s.samples = acquired_ + k * size_t(width_ * height_);
        s.weight = weight;
        s.column = split(-slice.column);
        s.row = split(-slice.row);
        const int64_t reach = s.column.fraction > 0 ? 1 : 0;
        s.first = std::max<int64_t>(0, -s.column.whole);
        s.end = std::min<int64_t>(gridWidth_, width_ - reach - s.column.whole);
        return s;
    }

    bool reachesRow(const Source &s, int64_t j) const
    {
        const int64_t row = j + s.row.whole;
        return row >= 0 && row + (s.row.fraction > 0 ? 1 : 0) < height_ && s.first < s.end;
    }

    // A plane has at most two sources, so a row has at most six cuts.
    struct Reaching {
        std::array<const Source *, 2> sources{};
        size_t count = 0;
    };

    void fillRow(const std::vector<Source> &sources, int64_t j, int16_t *out) const
    {
        Reaching reaching;
        std::array<int64_t, 6> cuts{0, gridWidth_};
        size_t cutCount = 2;
        for (const Source &s : sources)
            if (reachesRow(s, j)) {
                reaching.sources[reaching.count++] = &s;
                cuts[cutCount++] = s.first;
                cuts[cutCount++] = s.end;
            }
        // Insertion sort: six at most, and std::sort's large-range path trips
        // GCC's bounds warning on a fixed array.
        for (size_t c = 1; c < cutCount; ++c)
            for (size_t d = c; d > 0 && cuts[d - 1] > cuts[d]; --d)
                std::swap(cuts[d - 1], cuts[d]);
        for (size_t c = 1; c < cutCount; ++c)
            if (cuts[c - 1] < cuts[c])
                fillRun(reaching, j, cuts[c - 1], cuts[c], out);
    }

    static bool covers(const Source &s, int64_t first, int64_t end) { return s.first <= first && end <= s.end; }

    // Columns first … end − 1 of one grid row, which every source either
    // covers completely or not at all.
    void fillRun(const Reaching &reaching, int64_t j, int64_t first, int64_t end, int16_t *out) const
    {
        double total = 0;
        for (size_t r = 0; r < reaching.count; ++r)
            if (covers(*reaching.sources[r], first, end))
                total += reaching.sources[r]->weight;
        if (total <= 0) {
            std::fill(out + first, out + end, lowest_);
            return;
        }
        std::array<Tap, 8> taps{};
        size_t count = 0;
        for (size_t r = 0; r < reaching.count; ++r) {
            const Source &s = *reaching.sources[r];
            if (!covers(s, first, end))
                continue;
            const int16_t *row = s.samples + (j + s.row.whole) * width_ + first + s.column.whole;
            const double w = s.weight / total, fx = s.column.fraction, fy = s.row.fraction;
            const std::array<Tap, 4> corners{{{row, float(w * (1 - fy) * (1 - fx))},
                                              {row + 1, float(w * (1 - fy) * fx)},
                                              {row + width_, float(w * fy * (1 - fx))},
                                              {row + width_ + 1, float(w * fy * fx)}}};
            // A corner of no weight may lie past the slice's last row or column.
            for (const Tap &corner : corners)
                if (corner.weight > 0)
                    taps[count++] = corner;
        }
        blendAny(taps.data(), count, out + first, size_t(end - first));
    }

    const int16_t *acquired_;
    const VLGridPlan &plan_;
    const int16_t lowest_;
    int16_t *grid_;
    const int64_t width_;
    const int64_t height_;
    const int64_t gridWidth_;
};

size_t threadsFor(size_t threads)
{
    return threads ? threads : std::max<size_t>(1, std::thread::hardware_concurrency());
}

std::string mismatch(const VLData &acquired, const VLGridPlan &plan)
{
    if (!plan.needed())
        return "These slices need no regular grid.";
    const uint64_t samples = acquired.width() * acquired.height() * acquired.depth();
    if (acquired.width() != plan.acquiredWidth() || acquired.height() != plan.acquiredHeight() ||
        acquired.depth() != plan.slices().size())
        return "The volume is not the slices the regular grid was planned for.";
    if (!acquired.data() || acquired.data()->size() < samples * sizeof(int16_t))
        return "The volume's samples are not all loaded.";
    return {};
}

} // namespace

int16_t VLGridResample::lowestSample(const VLData &volume, size_t threads)
{
    const uint64_t planeSize = volume.width() * volume.height();
    if (!volume.data() || planeSize == 0 || volume.depth() == 0 ||
        volume.data()->size() < planeSize * volume.depth() * sizeof(int16_t))
        return 0;
    const auto *samples = reinterpret_cast<const int16_t *>(volume.data()->data());
    std::vector<int16_t> lowest(volume.depth());
    VLWorkers workers(volume.depth());
    workers.run(threadsFor(threads), [&] {
        size_t z;
        while (workers.take(z))
            lowest[z] = *std::min_element(samples + z * planeSize, samples + (z + 1) * planeSize);
    });
    return *std::min_element(lowest.begin(), lowest.end());
}

VLResult<std::shared_ptr<VLData>> VLGridResample::resample(const VLData &acquired, const VLGridPlan &plan,
                                                           size_t threads)
{
    if (std::string problem = mismatch(acquired, plan); !problem.empty())
        return VLFailure{problem};
    const VLGrid &grid = plan.grid();
    const size_t bytes = grid.voxels() * sizeof(int16_t);
    std::shared_ptr<VLBytes> samples = VLBytes::allocate(bytes);
    if (!samples)
        return VLFailure{"There is not enough memory for the regular grid.", true};
    VLHugePages::advise(samples->mutableData(), bytes);

    const PlaneFill fill(acquired, plan, lowestSample(acquired, threads),
                         reinterpret_cast<int16_t *>(samples->mutableData()));
    VLWorkers workers(grid.depth);
    workers.run(threadsFor(threads), [&] {
        size_t plane;
        while (workers.take(plane))
            fill.fill(plane);
    });

    auto volume = std::make_shared<VLData>();
    volume->setWidth(grid.width);
    volume->setHeight(grid.height);
    volume->setDepth(grid.depth);
    volume->setCellspaceX(grid.spacing[0]);
    volume->setCellspaceY(grid.spacing[1]);
    volume->setCellspaceZ(grid.spacing[2]);
    volume->setOrigin(grid.origin);
    volume->setDirection(grid.direction);
    volume->setNominalDirection(false);
    volume->setValueMap(acquired.valueMap());
    volume->setData(std::move(samples));
    return volume;
}
