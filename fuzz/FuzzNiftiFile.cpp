// Feeds arbitrary bytes through NIfTI reading as a .nii file. The bytes are
// laid over a valid NIfTI-1 header (each header byte XOR the input's), so
// that most inputs get past the magic and reach the checks of dimensions,
// sample type, offset and geometry; the bytes after the header are the
// file's data. When the input's first byte is odd the file is written
// gzip-compressed, so the inflating path is driven as well.
//
// A volume it accepts must be usable: samples for every voxel, and finite,
// non-zero spacings.

#include "VLLog.h"
#include "VLNiftiReader.h"

#include <nifti1.h>
#include <zlib.h>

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
    header.datatype = NIFTI_TYPE_INT16;
    header.bitpix = 16;
    for (float &size : header.pixdim)
        size = 1.0f;
    header.vox_offset = 352;
    header.scl_slope = 1.0f;
    header.qform_code = 1;
    header.sform_code = 1;
    header.srow_x[0] = header.srow_y[1] = header.srow_z[2] = 1.0f;
    std::memcpy(header.magic, "n+1\0", 4);
    std::vector<uint8_t> bytes(352, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

std::string scratchPath()
{
    return "/tmp/vlview-fuzz-nifti-" + std::to_string(::getpid()) + ".nii";
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes, bool compressed)
{
    if (!compressed) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return;
    }
    gzFile file = gzopen(path.c_str(), "wb1");
    if (!bytes.empty())
        gzwrite(file, bytes.data(), unsigned(bytes.size()));
    gzclose(file);
}

bool usable(float spacing) { return std::isfinite(spacing) && spacing > 0.0f; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vlSetLogSink(&discard, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<uint8_t> header = validHeader();
    static const std::string path = scratchPath();
    if (size == 0)
        return 0;
    std::vector<uint8_t> bytes = header;
    for (size_t i = 1; i < size && i - 1 < bytes.size(); ++i)
        bytes[i - 1] ^= data[i];
    if (size > 1 + header.size())
        bytes.insert(bytes.end(), data + 1 + header.size(), data + size);
    writeFile(path, bytes, (data[0] & 1) != 0);
    const VLResult<VLNiftiVolume> read = VLNiftiReader::read(path);
    if (read.ok()) {
        const VLData &volume = *read.value().volume;
        const uint64_t voxels = volume.width() * volume.height() * volume.depth();
        if (!volume.data() || volume.data()->size() != voxels * 2 || !usable(volume.cellspaceX()) ||
            !usable(volume.cellspaceY()) || !usable(volume.cellspaceZ()))
            std::abort();
    }
    ::unlink(path.c_str());
    return 0;
}
