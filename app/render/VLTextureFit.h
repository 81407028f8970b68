#pragma once

// What the multi-planar panes and 3D upload for a volume: the volume itself
// when the GPU takes it, else its reduced copy (VLVolumeReduce) with a
// sentence for the status bar, or the reason nothing can be drawn. Decided
// without GL, from the GPU's largest 3D texture side and a memory budget.
//
// The copy is made a few planes at a time as it is uploaded (planes()), so
// that it never exists whole beside the volume: only the GPU holds it.

#include "VLData.h"
#include "VLReduction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct VLTextureFit {
    // Below this side a GPU's 3D textures are too small to show a volume
    // usefully: it is said, not drawn at a size that would be garbage.
    static constexpr int64_t minimumSide = 256;
    // The budget when the setting gives none (Render/textureBudgetMiB).
    static constexpr uint64_t defaultBudgetMiB = 1024;

    // The texture's size and place: the volume itself, or the reduced copy's
    // shape (without samples). Null when nothing can be drawn.
    std::shared_ptr<const VLData> drawn;
    std::shared_ptr<const VLData> source; // the volume
    std::optional<VLReduction> reduction; // set when drawn is a reduced copy
    std::string notice;                   // the reduction, when there is one
    std::string problem;                  // why nothing is drawn

    // maxSide is GL_MAX_3D_TEXTURE_SIZE; budgetBytes 0 sets no budget.
    // what names the view in problems ("reformatted", "shown in 3D").
    static VLTextureFit fit(const std::shared_ptr<const VLData> &volume, int64_t maxSide, uint64_t budgetBytes,
                            const char *what);

    // The texture's samples, planes first to last, in runs of about
    // chunkBytes: the volume's own planes, or the copy's made as they go.
    using PlaneSink = std::function<void(uint64_t firstPlane, uint64_t planes, const int16_t *samples)>;
    void planes(const PlaneSink &sink, uint64_t chunkBytes = uint64_t(16) << 20) const;
};
