#pragma once

// Volumes and series made by the rendering tests themselves.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLData.h"
#include "VLSliceDictionary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A volume of w × h × d samples, value(x, y, z) each, with the given spacing.
std::shared_ptr<VLData> makeVolume(uint64_t w, uint64_t h, uint64_t d,
                                   const std::function<int16_t(uint64_t, uint64_t, uint64_t)> &value,
                                   float sx = 1.0f, float sy = 1.0f, float sz = 1.0f);

// Writes each fixture as a file in dir and files its record under "1" … "N".
std::unique_ptr<VLSliceDictionary> makeSeries(const TempDir &dir, const std::vector<DicomFixture> &slices);

// A grey 16-bit slice of rows × columns whose samples are value(x, y).
DicomFixture greySlice(uint16_t rows, uint16_t columns, const std::function<uint16_t(int, int)> &value);
