#pragma once

// What the multi-planar panes and 3D upload for a volume: the volume itself
// when the GPU takes it, else its reduced copy (VLVolumeReduce) with a
// sentence for the status bar, or the reason nothing can be drawn. Decided
// without GL, from the GPU's largest 3D texture side and a memory budget.

#include "VLData.h"

#include <cstdint>
#include <memory>
#include <string>

struct VLTextureFit {
    // Below this side a GPU's 3D textures are too small to show a volume
    // usefully: it is said, not drawn at a size that would be garbage.
    static constexpr int64_t minimumSide = 256;
    // The budget when the setting gives none (Render/textureBudgetMiB).
    static constexpr uint64_t defaultBudgetMiB = 1024;

    std::shared_ptr<const VLData> drawn; // null when nothing can be drawn
    std::string notice;                  // the reduction, when there is one
    std::string problem;                 // why nothing is drawn

    // maxSide is GL_MAX_3D_TEXTURE_SIZE; budgetBytes 0 sets no budget.
    // what names the view in problems ("reformatted", "shown in 3D").
    static VLTextureFit fit(const std::shared_ptr<const VLData> &volume, int64_t maxSide, uint64_t budgetBytes,
                            const char *what);
};
