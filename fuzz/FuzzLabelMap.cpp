// Feeds arbitrary bytes through label map reading as a .nii file. As for the
// NIfTI fuzzer, the bytes are laid over a valid header (each header byte XOR
// the input's), here of an unsigned 16-bit label map, so that most inputs
// reach the checks of sample type, dimensions and values; the bytes after the
// header are the file's labels.
//
// A label map it accepts must be usable: one volume with a label for every
// voxel, every label present named by a segment, and no segment of label 0.

#include "VLLabelMapReader.h"
#include "VLLog.h"

#include <nifti1.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void discard(const std::string &, void *) {}

std::vector<uint8_t> validHeader()
{
    nifti_1_header header{};
    header.sizeof_hdr = sizeof header;
    header.dim[0] = 3;
    header.dim[1] = 4;
    header.dim[2] = 4;
    header.dim[3] = 2;
    for (int axis = 4; axis < 8; ++axis)
        header.dim[axis] = 1;
    header.datatype = NIFTI_TYPE_UINT16;
    header.bitpix = 16;
    for (float &size : header.pixdim)
        size = 1.0f;
    header.vox_offset = 352;
    header.sform_code = 1;
    header.srow_x[0] = header.srow_y[1] = header.srow_z[2] = 1.0f;
    std::memcpy(header.magic, "n+1\0", 4);
    std::vector<uint8_t> bytes(352, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

void check(const VLOverlay &overlay)
{
    if (overlay.labels.size() != 1)
        std::abort();
    const VLLabelVolume &volume = *overlay.labels.front();
    const VLData &labels = *volume.labels();
    const uint64_t voxels = labels.width() * labels.height() * labels.depth();
    if (!labels.data() || labels.data()->size() != voxels * 2)
        std::abort();
    const auto *values = reinterpret_cast<const uint16_t *>(labels.data()->data());
    for (uint64_t i = 0; i < voxels; ++i)
        if (values[i] != 0 && !volume.segment(values[i]))
            std::abort();
    for (const VLSegment &segment : volume.segments())
        if (segment.value == 0)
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
    static const std::vector<uint8_t> header = validHeader();
    static const std::string path = "/tmp/vlview-fuzz-labels-" + std::to_string(::getpid()) + ".nii";
    std::vector<uint8_t> bytes = header;
    for (size_t i = 0; i < size && i < bytes.size(); ++i)
        bytes[i] ^= data[i];
    if (size > header.size())
        bytes.insert(bytes.end(), data + header.size(), data + size);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    const VLResult<VLOverlay> read = VLLabelMapReader::read(path);
    if (read.ok())
        check(read.value());
    ::unlink(path.c_str());
    return 0;
}
