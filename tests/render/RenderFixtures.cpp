/*
 * Builds the inputs of the rendering tests: volumes in memory from a function of the voxel
 * position, and DICOM series that take the way through real files. A grey slice can be made first
 * and then passed on to become part of a series.
 */
#include "RenderFixtures.h"

#include "VLBytes.h"

#include <cstring>
#include <stdexcept>
#include <string>

std::shared_ptr<VLData> makeVolume(uint64_t w, uint64_t h, uint64_t d,
                                   const std::function<int16_t(uint64_t, uint64_t, uint64_t)> &value, float sx,
                                   float sy, float sz)
{
    std::shared_ptr<VLBytes> bytes = VLBytes::allocate(w * h * d * 2);
    uint8_t *out = bytes->mutableData();
    for (uint64_t z = 0; z < d; ++z)
        for (uint64_t y = 0; y < h; ++y)
            for (uint64_t x = 0; x < w; ++x) {
                const int16_t sample = value(x, y, z);
                // Samples lie with x fastest, then y, then z. In a 4 × 4 × 3 volume, voxel (1, 2,
                // 1) starts at byte ((1 · 4 + 2) · 4 + 1) · 2 = 50.
                std::memcpy(out + ((z * h + y) * w + x) * 2, &sample, 2);
            }
    auto volume = std::make_shared<VLData>();
    volume->setWidth(w);
    volume->setHeight(h);
    volume->setDepth(d);
    volume->setCellspaceX(sx);
    volume->setCellspaceY(sy);
    volume->setCellspaceZ(sz);
    volume->setData(bytes);
    return volume;
}

std::unique_ptr<VLSliceDictionary> makeSeries(const TempDir &dir, const std::vector<DicomFixture> &slices)
{
    auto dictionary = std::make_unique<VLSliceDictionary>();
    for (size_t i = 0; i < slices.size(); ++i) {
        const std::string key = std::to_string(i + 1);
        const auto file = dir / ("slice" + key + ".dcm");
        slices[i].save(file);
        std::shared_ptr<VLDicomFile> record = VLDicomFile::initWithDCMFile3(file.string());
        // Throwing names the unread slice at once, before a null record could enter the
        // dictionary.
        if (!record)
            throw std::runtime_error("fixture slice " + key + " was not read");
        // Keys count from 1, the entry's index from 0.
        dictionary->insert(key, VLSliceDictionary::Entry{record, i, file});
    }
    return dictionary;
}

DicomFixture greySlice(uint16_t rows, uint16_t columns, const std::function<uint16_t(int, int)> &value)
{
    DicomFixture fixture = DicomFixture::ramp(rows, columns);
    // The ramp supplies the rest of the fixture; its samples are overwritten row by row.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            fixture.words[size_t(y) * columns + x] = value(x, y);
    return fixture;
}
