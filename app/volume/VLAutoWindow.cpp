#include "VLAutoWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int64_t lowest = -32768;
constexpr size_t bins = 65536;

// Nearest rank: the percentile's sample counted from 1, never 0; in whole
// numbers, so that 99 % of 1000 is 990 and not one more by rounding.
size_t rankOf(size_t percent, size_t count)
{
    return std::clamp<size_t>((count * percent + 99) / 100, 1, count);
}
} // namespace

std::optional<VLAutoWindow::Window> VLAutoWindow::forSlice(const VLData &volume, uint64_t z)
{
    const uint64_t count = volume.width() * volume.height();
    const VLBuffer &buffer = volume.data();
    if (!buffer || z >= volume.depth() || count == 0)
        return std::nullopt;
    const uint64_t bytes = count * sizeof(int16_t);
    if (buffer->size() / bytes <= z)
        return std::nullopt;
    // The buffer is bytes; copied out so that no unaligned or aliased read is made.
    std::vector<int16_t> samples(count);
    std::memcpy(samples.data(), buffer->data() + z * bytes, bytes);
    return forSamples(samples.data(), samples.size());
}

std::optional<VLAutoWindow::Window> VLAutoWindow::forSamples(const int16_t *samples, size_t count)
{
    if (count == 0)
        return std::nullopt;
    std::vector<size_t> histogram(bins, 0);
    for (size_t i = 0; i < count; ++i)
        ++histogram[static_cast<size_t>(samples[i] - lowest)];
    const int64_t low = valueAtRank(histogram, rankOf(1, count));
    const int64_t high = valueAtRank(histogram, rankOf(99, count));
    const int64_t width = std::max<int64_t>(high - low, 1);
    return Window{low + width / 2, width};
}

int64_t VLAutoWindow::valueAtRank(const std::vector<size_t> &histogram, size_t rank)
{
    size_t seen = 0;
    for (size_t bin = 0; bin < histogram.size(); ++bin) {
        seen += histogram[bin];
        if (seen >= rank)
            return static_cast<int64_t>(bin) + lowest;
    }
    return static_cast<int64_t>(histogram.size()) - 1 + lowest;
}
