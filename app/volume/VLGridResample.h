#pragma once

// Fills a VLGridPlan's regular grid from the acquired slices of one volume.
//
// Each grid point takes the value interpolated linearly, along the normal,
// between the two acquired slices that bracket it, and within each of them
// bilinearly at the point's place in that slice. Where only one of the two
// slices reaches the point (the sideways edge of a tilted stack), that slice
// alone gives the value. Points that no bracketing slice reaches, points
// beyond the first or last slice, and points inside a gap the plan leaves
// open take the lowest sample of the acquired slices: air, not an invented
// value.
//
// The grid keeps the in-plane axes, so one grid plane meets one acquired
// slice at a constant offset and with constant weights: each row of the grid
// is a weighted sum of at most eight shifted acquired rows, a loop the
// compiler vectorises. The planes are shared out to a few threads.

#include "VLData.h"
#include "VLGridPlan.h"
#include "VLResult.h"

#include <cstddef>
#include <memory>

class VLGridResample {
public:
    // The grid as a volume with the acquired volume's value map, the grid's
    // place in patient space and real patient directions. acquired holds the
    // plan's slices in the plan's order. Fails with the reason when the plan
    // needs no grid or does not describe acquired, and with outOfMemory set
    // when the grid cannot be allocated. threads 0 uses every core.
    static VLResult<std::shared_ptr<VLData>> resample(const VLData &acquired, const VLGridPlan &plan,
                                                      size_t threads = 0);

    // The lowest of the volume's samples (0 for none).
    static int16_t lowestSample(const VLData &volume, size_t threads = 0);
};
