/*
 * Builds small NIfTI-1 and NIfTI-2 files for tests. A header maker returns a valid 16-bit header
 * that a caller may alter, fileBytes joins it with the samples, and the result is written plain or
 * gzipped.
 */
#include "NiftiFixture.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace NiftiFixture {

// A template, because both header versions share these field names but not their types. It expects
// a zeroed header: the zero quaternion with unit spacing then gives the same identity orientation
// as the srow values.
template <typename Header>
void fillCommon(Header &header)
{
    header.datatype = NIFTI_TYPE_INT16;
    header.bitpix = 16;
    for (int axis = 0; axis < 8; ++axis)
        header.pixdim[axis] = 1;
    header.qform_code = NIFTI_XFORM_SCANNER_ANAT;
    header.sform_code = NIFTI_XFORM_SCANNER_ANAT;
    header.srow_x[0] = 1;
    header.srow_y[1] = 1;
    header.srow_z[2] = 1;
    header.xyzt_units = NIFTI_UNITS_MM;
}

nifti_1_header header1(int width, int height, int depth)
{
    nifti_1_header header{};
    header.sizeof_hdr = sizeof header;
    header.dim[0] = 3;
    header.dim[1] = short(width);
    header.dim[2] = short(height);
    header.dim[3] = short(depth);
    // Unused axes get length 1, so a product over all axes still gives the voxel count.
    for (int axis = 4; axis < 8; ++axis)
        header.dim[axis] = 1;
    fillCommon(header);
    // The 348 header bytes plus the 4 that fileBytes adds.
    header.vox_offset = 352;
    std::memcpy(header.magic, "n+1\0", 4);
    return header;
}

nifti_2_header header2(int64_t width, int64_t height, int64_t depth)
{
    nifti_2_header header{};
    header.sizeof_hdr = sizeof header;
    header.dim[0] = 3;
    header.dim[1] = width;
    header.dim[2] = height;
    header.dim[3] = depth;
    for (int axis = 4; axis < 8; ++axis)
        header.dim[axis] = 1;
    fillCommon(header);
    // Here 540 + 4, as this header is longer.
    header.vox_offset = 544;
    std::memcpy(header.magic, "n+2\0\r\n\032\n", 8);
    return header;
}

std::vector<uint8_t> fileBytes(const void *header, size_t headerSize, const std::vector<uint8_t> &samples)
{
    // The four zero bytes after the header say that no extension follows, and bring the samples to
    // vox_offset.
    std::vector<uint8_t> bytes(headerSize + 4, 0);
    std::memcpy(bytes.data(), header, headerSize);
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
}

void write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Compresses the whole image, header included, as one gzip stream.
void writeGzip(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
    gzFile file = gzopen(path.c_str(), "wb6");
    gzwrite(file, bytes.data(), unsigned(bytes.size()));
    gzclose(file);
}

} // namespace NiftiFixture
