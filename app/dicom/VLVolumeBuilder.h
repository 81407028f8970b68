#pragma once

// Makes a loaded source the current volume.
//
// Joining a slice dictionary keyed "1" to N: one slice shares its buffer with
// the volume; two or more are copied, in numeric key order (the key for 10
// follows the key for 9), into one new buffer, and size and spacing come from
// the slice under "1". The volume takes the slices' value map; slices mapped
// differently are rewritten through one map spanning all their values. The renderer's series update and the command-line
// export both call this, so they build the same volume.

#include "NRRDfmt.h"
#include "VLData.h"
#include "VLSliceDictionary.h"

#include <memory>

class VLVolumeBuilder {
public:
    // Joins the dictionary into the volume. Returns false, with one log line
    // and the volume unchanged, when a key of 1 to N is missing, a slice's
    // buffer differs in length from the first, or memory runs out (also when
    // an allocation throws: the load ends, the process goes on).
    //
    // A single slice sets width, height and spacing too (cellspaceZ 1.0, as the
    // 2D view shows it), so the volume never describes more samples than its
    // buffer holds.
    // outOfMemory, when given, tells memory apart from the other causes.
    static bool joinDictionary(const VLSliceDictionary &dictionary, VLData &volume, bool *outOfMemory = nullptr);

    // Takes an imported NRRD volume: its size, spacing, place in space (LPS)
    // and buffer (shared).
    static void applyNrrd(const NRRDfmt &record, VLData &volume);

    // The same two as new volumes, complete before anyone sees them, so they
    // can be shared between threads and never written again. joined gives
    // nullptr (one log line) where joinDictionary gives false.
    static std::shared_ptr<const VLData> joined(const VLSliceDictionary &dictionary, bool *outOfMemory = nullptr);
    static std::shared_ptr<const VLData> fromNrrd(const NRRDfmt &record);
};
