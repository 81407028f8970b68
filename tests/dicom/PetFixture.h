#pragma once

// Writes small PET series for the SUV tests: axial slices in Bq/ml (Units
// BQML) with everything the uptake calculation reads, an F-18 dose of
// 370 MBq injected at 09:00 and a scan at 10:00 on 2024-03-05, a 70 kg
// patient. Any attribute can be replaced or left out, at the top level or in
// the Radiopharmaceutical Information Sequence's item.

#include <dcmtk/dcmdata/dctagkey.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

class DcmDataset;

struct PetFixture {
    static constexpr const char *study = "1.2.826.0.1.3680043.2.1125.9";
    static constexpr const char *series = "1.2.826.0.1.3680043.2.1125.9.1";
    static constexpr double halfLife = 6586.2;  // s, F-18
    static constexpr double dose = 370.0e6;     // Bq
    static constexpr double weight = 70.0;      // kg

    uint16_t rows = 4;
    uint16_t columns = 4;
    size_t slices = 3;
    double spacing = 2.0; // mm, in-plane and between slices
    double slope = 10.0;  // Bq/ml per stored sample
    // Stored sample of voxel (x, y, z); 100 × (z + 1) + 10 × y + x unless replaced.
    uint16_t (*sample)(size_t x, size_t y, size_t z) = nullptr;

    std::map<DcmTagKey, std::string> texts;     // top level, replacing the defaults
    std::map<DcmTagKey, std::string> drugTexts; // in the sequence's item
    std::set<DcmTagKey> omit;                   // left out, at either level

    // The data set of slice z (position z × spacing), pixels included.
    void fill(DcmDataset &dataset, size_t z) const;
    // Slices "pet000.dcm" … in folder; returns their paths.
    std::vector<std::filesystem::path> save(const std::filesystem::path &folder) const;

    uint16_t stored(size_t x, size_t y, size_t z) const;
    // The factor the defaults give: weight in g over the dose decayed for 3600 s.
    static double expectedFactor();
};
