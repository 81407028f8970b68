// Feeds arbitrary bytes through overlay reading as a DICOM file: a
// segmentation or a structure set (the seeds are one of each), read as
// File ▸ Open Overlay… reads it. The file lies alone in a private folder, so
// a segmentation frame placed through its source image looks for that image
// among no other files.
//
// An overlay it accepts must be usable: label volumes with a label for every
// voxel, finite positive spacings, and contour points that are finite.

#include "VLLog.h"
#include "VLOverlayReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

void discard(const std::string &, void *) {}

const std::filesystem::path &scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = "/tmp/vlview-fuzz-overlay-" + std::to_string(::getpid());
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

bool usable(double spacing) { return std::isfinite(spacing) && spacing > 0.0; }

void check(const VLOverlay &overlay)
{
    for (const auto &volume : overlay.labels) {
        const VLData &labels = *volume->labels();
        const uint64_t voxels = labels.width() * labels.height() * labels.depth();
        if (!labels.data() || labels.data()->size() != voxels * 2 || !usable(labels.cellspaceX()) ||
            !usable(labels.cellspaceY()) || !usable(labels.cellspaceZ()))
            std::abort();
    }
    if (overlay.contours)
        for (const VLContourRoi &roi : overlay.contours->rois)
            for (const VLContour &contour : roi.contours)
                for (const auto &point : contour.points)
                    if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
                        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vlSetLogSink(&discard, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::filesystem::path path = scratchFolder() / "overlay.dcm";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    const VLResult<VLOverlay> read = VLOverlayReader::read(path);
    if (read.ok())
        check(read.value());
    return 0;
}
