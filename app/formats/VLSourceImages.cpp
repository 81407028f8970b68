/*
 * Indexes the scanned headers of a folder by SOP Instance UID and 1-based frame, so that find is a
 * single map lookup.
 */
#include "VLSourceImages.h"

#include "VLDicomFileFinder.h"
#include "VLHeaderScanner.h"
#include "VLLog.h"

VLSourceImages VLSourceImages::inFolder(const std::filesystem::path &folder)
{
    VLSourceImages found;
    const std::vector<VLHeaderRecord> records = VLHeaderScanner::scan(VLDicomFileFinder::find(folder));
    for (const VLHeaderRecord &record : records) {
        if (record.sopUID.empty())
            continue;
        VLSourceImage image{record.position, record.orientation, record.pixelSpacing};
        // The record's frame counts from 0, the key from 1. emplace keeps the first record when a
        // folder holds two copies of an instance.
        found.images_.emplace(std::make_pair(record.sopUID, record.frame + 1), image);
    }
    vlLog("%zu images in %s can place segmentation frames.", found.images_.size(), folder.c_str());
    return found;
}

const VLSourceImage *VLSourceImages::find(const std::string &sopInstanceUID, uint32_t frame) const
{
    const auto found = images_.find({sopInstanceUID, frame == 0 ? 1 : frame});
    return found != images_.end() ? &found->second : nullptr;
}
