#include "VLTextureFit.h"

#include "VLReduction.h"
#include "VLVolumeReduce.h"

#include <cinttypes>
#include <cstdio>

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
    const std::array<uint64_t, 3> size{volume->width(), volume->height(), volume->depth()};
    const VLReduction reduction = VLReduction::toFit(size, uint64_t(maxSide), budgetBytes);
    if (!reduction.needed()) {
        result.drawn = volume;
        return result;
    }
    VLResult<std::shared_ptr<VLData>> reduced = VLVolumeReduce::reduce(*volume, reduction);
    if (!reduced.ok()) {
        result.problem = "The volume of " + sizeText(*volume) + " samples cannot be " + what + ": " +
                         reduced.failure().reason + ".";
        return result;
    }
    result.drawn = std::move(reduced.value());
    result.notice = reduction.describe(size, uint64_t(maxSide), budgetBytes);
    return result;
}
