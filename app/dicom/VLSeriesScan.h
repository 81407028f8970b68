#pragma once

// From a chosen path (a file, a folder or a DICOMDIR) to its stacks, ordered
// in space, without reading any pixel: find the files, scan their headers,
// group them and order each stack. The stacks come in the order a browser
// lists them.

#include "VLOverlayObject.h"
#include "VLResult.h"
#include "VLStack.h"

#include <filesystem>
#include <optional>
#include <vector>

// What a path holds: its image stacks, and beside them the segmentations and
// structure sets drawn over them.
struct VLScanCatalogue {
    std::vector<VLStack> stacks;
    std::vector<VLOverlayObject> overlays;
};

class VLSeriesScan {
public:
    // Segmentations are not stacks: they are left out here and listed by
    // catalogue().
    static std::vector<VLStack> scan(const std::filesystem::path &chosen);
    // The stacks as scan() gives them, and the segmentations and structure
    // sets among the files (read again only where the header scan found no
    // image, or a segmentation).
    static VLScanCatalogue catalogue(const std::filesystem::path &chosen);
    // Several files and folders chosen together (a selection in a file
    // manager, a drop): their DICOM files are found as for each path alone,
    // then grouped as one study. A file named twice counts once.
    static std::vector<VLStack> scanAll(const std::vector<std::filesystem::path> &chosen);

    // The stacks of one file when it holds more than one frame (or claims a
    // frame count below one), or is a mosaic cut into its slices; nothing for
    // a file of one frame (a mosaic whose count does not fit included), or
    // one that is no image, which opens as a single slice. A failure says why
    // the file's frames are refused.
    static std::optional<VLResult<std::vector<VLStack>>> scanMultiFrame(const std::filesystem::path &file);

    // The series of a file list, read by instance number as a folder without
    // positions is: the files in list order (their file index is their place
    // there), each with the header the scan gave it when scanned names it.
    // Of files sharing an instance number the later one is read, the others
    // are left out with one line each; the rest follow their instance
    // numbers, the files without one last, ties in list order. One line says
    // when the numbers are not 1 to N.
    static VLStack fileListStack(const std::vector<std::filesystem::path> &files,
                                 const std::vector<VLHeaderRecord> &scanned = {});

    // The stack opened first: the most slices, then the lowest Series Number
    // (a series without one comes after those with one), then UID order.
    // Nothing for an empty list.
    static std::optional<size_t> preferredStack(const std::vector<VLStack> &stacks);
};
