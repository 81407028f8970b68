#pragma once

// A CT-like head phantom for the sample volume: the ten ellipsoids of the 3D
// Shepp-Logan head, given CT numbers (air -1000, skull about 1000, brain about
// 40, ventricles about 5, small lesions a little brighter or darker), with a
// neck and a vertebra below it, stretched over the whole 512 × 512 × 463
// volume. Samples are stored as CT
// number + 1024, so the viewer's default window (level 738, width 1384) shows
// air black, bone white and the brain in mid grey.
//
// Each row is filled from where the row enters and leaves each ellipsoid, so
// the whole volume takes a fraction of a second, and the result depends only
// on the row's position: any row can be recomputed to check the file.

#include <cstddef>
#include <cstdint>

class VLPhantom {
public:
    static constexpr size_t width = 512;
    static constexpr size_t height = 512;
    static constexpr size_t depth = 463;
    static constexpr int32_t storedOffset = 1024;
    static constexpr int32_t airCtNumber = -1000;

    // Fills the width samples of row y (0 = top) of slice z (0 = bottom).
    static void fillRow(size_t y, size_t z, uint16_t *samples);
};
