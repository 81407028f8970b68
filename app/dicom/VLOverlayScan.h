#pragma once

// Recognises segmentations and structure sets among scanned files. A
// structure set has no Rows or Columns, so the header scan leaves it out as
// no image; a segmentation has them, and would otherwise be grouped as a
// stack of 1-bit frames. Both are read here instead, from their header and
// sequences only: Pixel Data and Contour Data stay on disk.

#include "VLFoundFile.h"
#include "VLHeaderRecord.h"
#include "VLOverlayObject.h"
#include "VLStack.h"

#include <optional>
#include <vector>

class DcmItem;

class VLOverlayScan {
public:
    // Whether a scanned record is a segmentation or structure set rather than an image.
    static bool isOverlay(const VLHeaderRecord &record);

    // The object a file holds; nothing when it is neither kind or cannot be read.
    static std::optional<VLOverlayObject> read(const std::filesystem::path &path);
    static std::optional<VLOverlayObject> fromDataset(DcmItem &dataset, const std::filesystem::path &path);

    // The objects among the files, in file order.
    static std::vector<VLOverlayObject> scan(const std::vector<VLFoundFile> &files);
    // The objects among a path's files once its stacks are known: only the
    // files no stack holds are read.
    static std::vector<VLOverlayObject> beside(const std::filesystem::path &chosen, const std::vector<VLStack> &stacks);
};
