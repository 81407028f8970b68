#pragma once

// The images a segmentation was derived from, found among the DICOM files of
// a folder (the one the segmentation lies in): their positions, orientations
// and pixel spacings by SOP Instance UID and frame, from the header scan. A
// segmentation frame that gives no position of its own is placed where the
// image it names lies.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

struct VLSourceImage {
    std::optional<std::array<double, 3>> position;
    std::optional<std::array<double, 6>> orientation;
    std::optional<std::array<double, 2>> pixelSpacing;
};

class VLSourceImages {
public:
    static VLSourceImages inFolder(const std::filesystem::path &folder);

    // The image of an instance and frame (1-based; 0 for a single-frame image
    // or the first frame); nothing when the folder does not hold it.
    const VLSourceImage *find(const std::string &sopInstanceUID, uint32_t frame) const;

private:
    std::map<std::pair<std::string, uint32_t>, VLSourceImage> images_;
};
