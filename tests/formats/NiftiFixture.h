#pragma once

// Hand-made NIfTI files for the reader's tests: a header the test adjusts,
// then samples, written plain or gzip-compressed with zlib.

#include <nifti1.h>
#include <nifti2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace NiftiFixture {

// A NIfTI-1 header for int16 samples of the given size, with an identity
// sform and qform (scanner), 1 mm voxels and vox_offset 352.
nifti_1_header header1(int width, int height, int depth);
// The same as NIfTI-2 (vox_offset 544).
nifti_2_header header2(int64_t width, int64_t height, int64_t depth);

// The bytes of a single file: header, four zero extension bytes, samples.
std::vector<uint8_t> fileBytes(const void *header, size_t headerSize, const std::vector<uint8_t> &samples);

template <typename Header>
std::vector<uint8_t> fileBytes(const Header &header, const std::vector<uint8_t> &samples)
{
    return fileBytes(&header, sizeof header, samples);
}

// Samples of any type as bytes.
template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T> &values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty())
        __builtin_memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

void write(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
// gzip-compressed with zlib.
void writeGzip(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);

} // namespace NiftiFixture
