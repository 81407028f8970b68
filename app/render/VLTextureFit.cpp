/*
 * Decides whether a volume can be uploaded whole, must be reduced, or cannot be drawn, and then
 * delivers its planes in chunks. fit() fills in the result, where an empty drawn means that
 * nothing is to be uploaded; planes() relies on that result and picks its path by whether a
 * reduction is set. The result shares ownership of the source, which must stay alive because the
 * samples are read from it only during planes().
 */
#include "VLTextureFit.h"

#include "VLVolumeReduce.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

std::string sizeText(const VLData &volume)
{
    char text[96];
    std::snprintf(text, sizeof text, "%" PRIu64 " x %" PRIu64 " x %" PRIu64, volume.width(), volume.height(),
                  volume.depth());
    return text;
}

// Whether the buffer holds every sample the size promises.
bool complete(const VLData &volume)
{
    // Two bytes per sample. A product that overflows 64 bits counts as incomplete, so a huge
    // claimed size cannot wrap round to a small one and pass.
    uint64_t bytes = 2;
    for (const uint64_t side : {volume.width(), volume.height(), volume.depth()})
        if (side == 0 || __builtin_mul_overflow(bytes, side, &bytes))
            return false;
    return volume.data() && volume.data()->size() >= bytes;
}

} // namespace

VLTextureFit VLTextureFit::fit(const std::shared_ptr<const VLData> &volume, int64_t maxSide, uint64_t budgetBytes,
                               const char *what)
{
    VLTextureFit result;
    if (!volume)
        return result;
    // This also keeps a zero or negative side from reaching the unsigned cast below.
    if (maxSide < minimumSide) {
        result.problem = "The volume cannot be " + std::string(what) + ": this GPU takes 3D textures of at most " +
                         std::to_string(maxSide) + " a side, fewer than the " + std::to_string(minimumSide) +
                         " a volume needs.";
        return result;
    }
    if (!complete(*volume)) {
        result.problem = "The volume cannot be " + std::string(what) + ": " + sizeText(*volume) +
                         " samples in a buffer of " + std::to_string(volume->data() ? volume->data()->size() : 0) +
                         " bytes.";
        return result;
    }
    result.source = volume;
    const std::array<uint64_t, 3> size{volume->width(), volume->height(), volume->depth()};
    const VLReduction reduction = VLReduction::toFit(size, uint64_t(maxSide), budgetBytes);
    if (!reduction.needed()) {
        result.drawn = volume;
        return result;
    }
    result.drawn = VLVolumeReduce(*volume, reduction).shape();
    result.reduction = reduction;
    result.notice = reduction.describe(size, uint64_t(maxSide), budgetBytes);
    return result;
}

void VLTextureFit::planes(const PlaneSink &sink, uint64_t chunkBytes) const
{
    if (!drawn || !source)
        return;
    const uint64_t planeSamples = drawn->width() * drawn->height();
    const uint64_t depth = drawn->depth();
    // Planes of 512 × 512 take 512 KiB, so 16 MiB gives runs of 32. A plane larger than the chunk
    // still goes out alone, as a run of zero would never advance the loops.
    const uint64_t run = std::max<uint64_t>(1, chunkBytes / std::max<uint64_t>(1, planeSamples * 2));
    if (!reduction) {
        // The sink gets pointers straight into the volume's buffer here, so nothing is copied.
        const auto *samples = reinterpret_cast<const int16_t *>(source->data()->data());
        for (uint64_t first = 0; first < depth; first += run)
            sink(first, std::min(run, depth - first), samples + first * planeSamples);
        return;
    }
    const VLVolumeReduce reduce(*source, *reduction);
    // One buffer serves all the runs and the next fill overwrites it, so a sink must have used or
    // copied the samples before it returns.
    std::vector<int16_t> chunk(std::min(run, depth) * planeSamples);
    for (uint64_t first = 0; first < depth; first += run) {
        const uint64_t count = std::min(run, depth - first);
        reduce.fill(first, count, chunk.data());
        sink(first, count, chunk.data());
    }
}
