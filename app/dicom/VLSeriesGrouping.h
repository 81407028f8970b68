#pragma once

// Splits scanned records into studies, series and stacks.
//
// Files are grouped by Series Instance UID (unique across studies: files of
// one series that name different studies go under the study most of them
// name, logged), then into stacks of one size (Rows, Columns, Samples per
// Pixel), one image type (Image Type, or an enhanced frame's Frame Type:
// magnitude and phase images are two stacks) and one orientation (every
// cosine within 1e-4), so a localiser saved in an axial series becomes a
// stack of its own rather than a slice of the axial one. A slice whose
// orientation is missing or unusable joins the first stack of its size and
// leaves the ordering to decide. A second file with an already seen SOP
// Instance UID is dropped and logged (the frames of a multi-frame object
// share one, told apart by their frame number). Frames without a position (a
// loop) stay among the frames of their own file. Images at a repeated
// position then form the stack's volumes (VLVolumeSplit), and volumes that
// do not cover the positions of the others a stack of their own.
//
// The result is in the order a browser lists it: studies by date, then UID;
// series by Series Number (none last), then UID; stacks of a series by slice
// count, largest first, then by their first file. Slices keep file order.

#include "VLHeaderRecord.h"
#include "VLStack.h"

#include <vector>

class VLSeriesGrouping {
public:
    static constexpr double orientationTolerance = 1e-4;

    static std::vector<VLStack> group(std::vector<VLHeaderRecord> records);

    // True when the record's orientation can order slices: finite, two unit
    // vectors at right angles (within 1e-3).
    static bool usableOrientation(const VLHeaderRecord &record);

    static bool sameStack(const VLHeaderRecord &a, const VLHeaderRecord &b);
};
