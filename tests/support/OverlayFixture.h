#pragma once

// Writes DICOM Segmentations and RT Structure Sets for tests with DCMTK: the
// attributes a reader and the header scan use, each of which a test may
// change or break (a Pixel Data cut short, a point count that lies).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SegFixture {
    uint16_t rows = 4;
    uint16_t columns = 4;
    bool fractional = false;
    uint16_t maximumFraction = 255;

    struct Segment {
        uint16_t number = 1;
        std::string label;
        std::optional<std::array<uint16_t, 3>> lab; // Recommended Display CIELab Value
    };
    std::vector<Segment> segments;

    struct Frame {
        uint16_t segment = 1;
        std::optional<std::array<double, 3>> position; // none: no Plane Position Sequence
        std::string sourceUID;                         // Derivation Image → Source Image
        std::vector<uint8_t> pixels;                   // rows × columns values (0/1, or fractions); empty: zeros
    };
    std::vector<Frame> frames;
    // Where a frame has no pixels of its own: whether (x, y) of frame f is set.
    std::function<bool(size_t frame, uint32_t x, uint32_t y)> painter;

    std::array<double, 6> orientation{1, 0, 0, 0, 1, 0};
    std::array<double, 2> pixelSpacing{1.0, 1.0};
    std::optional<double> spacingBetweenSlices;

    std::string studyUID = "1.2.826.0.1.3680043.2.1125.7.1";
    std::string seriesUID = "1.2.826.0.1.3680043.2.1125.7.2";
    std::string sopUID = "1.2.826.0.1.3680043.2.1125.7.3";
    std::string referencedSeriesUID = "1.2.826.0.1.3680043.2.1125.7.10";
    std::string frameOfReferenceUID = "1.2.826.0.1.3680043.2.1125.7.11";
    std::string description = "Organs";

    // Pixel Data cut to this many bytes (a file that lies about its frames).
    std::optional<uint64_t> pixelDataBytes;

    // Throws std::runtime_error when the file cannot be written.
    void save(const std::filesystem::path &path) const;
    // The packed (binary) or byte (fractional) Pixel Data.
    std::vector<uint8_t> pixelData() const;
};

struct RtStructFixture {
    struct Contour {
        std::string type = "CLOSED_PLANAR";
        std::vector<std::array<double, 3>> points;
        std::optional<int> statedPoints; // Number of Contour Points; none: the true count
    };
    struct Roi {
        int number = 1;
        std::string name;
        std::optional<std::array<int, 3>> colour; // ROI Display Color
        std::vector<Contour> contours;
    };
    std::vector<Roi> rois;

    std::string studyUID = "1.2.826.0.1.3680043.2.1125.7.1";
    std::string seriesUID = "1.2.826.0.1.3680043.2.1125.7.20";
    std::string sopUID = "1.2.826.0.1.3680043.2.1125.7.21";
    std::string referencedSeriesUID = "1.2.826.0.1.3680043.2.1125.7.10";
    std::string frameOfReferenceUID = "1.2.826.0.1.3680043.2.1125.7.11";
    std::string label = "Plan";

    void save(const std::filesystem::path &path) const;
};
