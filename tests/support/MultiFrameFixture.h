#pragma once

// Writes multi-frame DICOM objects for tests and benchmarks with DCMTK: an
// enhanced object whose frames carry their geometry in functional groups
// (Plane Position, Plane Orientation, Pixel Measures, Pixel Value
// Transformation), or a plain one (a loop: ultrasound, angiography, secondary
// capture) with only Number of Frames. Frames can be compressed with DCMTK's
// own encoders (RLE, JPEG-LS).

#include "DicomFixture.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct MultiFrameFixture {
    // Size, bits, photometric and further texts; its words (or bytes) hold
    // every frame, one after the other.
    DicomFixture image;
    size_t frames = 1;
    // Number of Frames as written; nothing writes the true count.
    std::optional<std::string> numberOfFrames;

    // With functional groups: one position per frame (nothing leaves that
    // frame's Plane Position Sequence out), the rest shared by all frames.
    bool enhanced = false;
    std::vector<std::optional<std::array<double, 3>>> positions;
    std::string orientation = "1\\0\\0\\0\\1\\0";
    std::string pixelSpacing = "0.5\\0.5";
    std::string sliceThickness = "1";
    std::optional<std::array<std::string, 2>> rescale; // slope, intercept

    // Written in this transfer syntax; RLE and JPEG-LS are encoded first.
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;

    // Throws std::runtime_error when DCMTK refuses.
    void save(const std::filesystem::path &path) const;

    // frames frames of rows x columns 16-bit samples, frame k holding values[k]
    // in every sample (CT-like, unsigned).
    static MultiFrameFixture constant(uint16_t rows, uint16_t columns, const std::vector<uint16_t> &values);
};
