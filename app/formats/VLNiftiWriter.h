#pragma once

// Writes a volume, or the volumes of a stack one after another, as a NIfTI-1 single file: .nii, or .nii.gz when the name
// ends in .gz. The samples stay 16-bit signed, the volume's value map goes to
// scl_slope / scl_inter, and the sform and qform both carry the volume's
// geometry in RAS with the scanner code. A volume without real patient
// directions (none, or the sample volume's stand-in) is written with both
// codes unknown, so no reader takes its axes for the patient's.
//
// The file is written atomically (VLAtomicFile). A compressed file is made of
// independent gzip members compressed on every core at a fast level: gzip
// readers (zlib, Python, the NIfTI library) read such files as one stream.

#include "VLData.h"
#include "VLNiftiGeometry.h"
#include "VLResult.h"
#include "VLWorkers.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

class VLNiftiWriter {
public:
    struct Written {
        // The sform, row-major, RAS.
        VLNiftiGeometry::Affine affine{};
        // The samples' size, uncompressed.
        uint64_t bytes = 0;
    };

    // zlib's level for .nii.gz: 1 compresses CT within a few percent of the
    // default level at several times its speed.
    static constexpr int compressionLevel = 1;

    static bool isCompressedName(const std::filesystem::path &path);

    // Running out of memory, also on a compressing thread, throws
    // std::bad_alloc on the calling thread once every thread has ended, and
    // leaves no file behind.
    static VLResult<Written> write(const VLData &volume, const std::filesystem::path &out);

    // The volumes after the first of a 4D file, asked for one at a time as
    // the file is written, so that only one is held at once; a failure ends
    // the write and leaves no file behind.
    using NextVolume = std::function<VLResult<std::shared_ptr<const VLData>>(size_t volume)>;
    struct Series {
        size_t volumes = 1;
        double step = 0; // seconds between volumes (pixdim[4]); 0 when they are not time points
        NextVolume next;
    };

    // Writes first and then series.next(1) ... next(volumes - 1) as one 4D
    // file (dim[0] = 4, dim[4] = volumes). Every volume must have the first's
    // dimensions; one whose value map differs is stored through the first's
    // (the header has one scl_slope), values beyond its span clamped with a
    // log line. One volume is written as write() writes it.
    static VLResult<Written> write(const VLData &first, const Series &series, const std::filesystem::path &out);

    // Lets a test provoke what a loaded machine does to the compression:
    // beforeStart runs before each helper thread is started (throwing
    // std::system_error there is the system refusing a thread; the threads
    // running do its share), inWorker as each thread takes a member
    // (throwing std::bad_alloc there is memory running out in a worker).
    // Neither is set outside tests.
    using WorkerFaults = VLWorkers::WorkerFaults;
    static void setWorkerFaults(WorkerFaults faults);
};
