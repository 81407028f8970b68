#pragma once

// A coarse grid over a volume for empty-space skipping: the minimum and
// maximum sample of each brick of brickSize³ voxels, widened by one voxel on
// every side so that linear interpolation near a brick's faces never reads a
// value the brick does not account for. Built once per volume, in parallel;
// the skip decision (which bricks the current transfer function leaves fully
// transparent) is made again when the window or the preset changes, not per
// frame, and uploaded as a small 3D texture of one byte a brick.

#include "VLData.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <vector>

class VLBrickGrid {
public:
    static constexpr uint32_t brickSize = 16;

    struct Range {
        int16_t minimum = 0;
        int16_t maximum = 0;
    };

    // Nothing (empty grid) for a volume without samples or whose buffer does
    // not hold all of them. threads 0 uses the machine's cores.
    static VLBrickGrid build(const VLData &volume, unsigned threads = 0);

    bool empty() const { return ranges_.empty(); }
    // Bricks along x, y and z: ceil(size / brickSize).
    glm::u64vec3 bricks() const { return bricks_; }
    const Range &range(uint64_t x, uint64_t y, uint64_t z) const;
    const std::vector<Range> &ranges() const { return ranges_; }

    // One byte per brick, x fastest: 255 when some value of the brick's range
    // is visible (visible(minimum, maximum) is true), else 0.
    std::vector<uint8_t> occupancy(const std::function<bool(double low, double high)> &visible) const;
    // One byte per brick, x fastest: code(minimum, maximum).
    std::vector<uint8_t> codes(const std::function<uint8_t(double low, double high)> &code) const;

    // The byte a brick gets for the ray caster: 0 when nothing in it shows
    // (the ray leaps over it), else 255 / f, where f (1, 2 or 4) is how many
    // steps of stepMm one sample may stand for. Faint bricks (the haze a
    // preset lays over air or soft tissue) are sampled f times more coarsely,
    // with the opacity corrected for the longer step, as long as one coarse
    // sample's opacity stays under coarseOpacity: their colour changes too
    // little within a brick for the finer samples to show.
    static constexpr float coarseOpacity = 0.02f;
    static uint8_t stepCode(float maxOpacityPerMm, double stepMm);

private:
    glm::u64vec3 bricks_{0};
    std::vector<Range> ranges_;
};
