#pragma once

// Reads a NIfTI-1 or NIfTI-2 single file (.nii, or .nii.gz compressed) into a
// volume. The header is read through the NIfTI C library; every field that
// sizes or places the data (dimensions, sample type, vox_offset) is checked
// here against the file before anything is allocated, then the samples of the
// first volume are read in large blocks (inflated straight into their buffer
// for a compressed file) and narrowed to 16 bits.
//
// Geometry comes from the sform when its code is set and it is usable, else
// from the qform, else from the pixel dimensions alone (no patient
// directions); a transform that is set but not finite is passed over with a
// log line. scl_slope and scl_inter become the volume's value map, combined
// with any map the narrowing needed; a slope of zero means "not scaled", and
// a slope or intercept that is not finite is ignored with a log line.

#include "VLData.h"
#include "VLResult.h"
#include "VLSampleType.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct VLNiftiVolume {
    std::shared_ptr<VLData> volume;
    // Volumes in the file (the product of its 4th to 7th dimensions); only
    // the first is read.
    uint64_t volumes = 1;
    // A sentence for the status bar (more than one volume); empty when none.
    std::string notice;
    // The samples' type in the file, before they were narrowed to 16 bits:
    // a label map must hold whole numbers.
    VLSampleType sampleType = VLSampleType::int16;
};

class VLNiftiReader {
public:
    // The most sample bytes of one volume accepted, whatever the header says.
    static constexpr uint64_t maxVolumeBytes = uint64_t{8} << 30;

    // Whether the path names a NIfTI single file: .nii or .nii.gz, any case.
    static bool isNiftiFile(const std::filesystem::path &path);

    static VLResult<VLNiftiVolume> read(const std::filesystem::path &path);
    // The same checks and geometry without reading the samples: the volume
    // has its size, spacing, place and value map (scaling only) but no data.
    static VLResult<VLNiftiVolume> readHeader(const std::filesystem::path &path);
};
