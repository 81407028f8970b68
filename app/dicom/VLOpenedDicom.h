#pragma once

// A DICOM file parsed once and kept open, so the frames of a multi-frame
// object can be decoded one after the other without parsing its header (and
// its functional groups, one item per frame) again for each. Large values,
// the pixel data above all, stay on disk until a frame asks for its part.
// Readers of a whole header (the attribute tree, the JSON dump) open files
// here too, so every file reaches DCMTK through the same checks.
//
// Not shared between threads: DCMTK loads values into the objects it reads
// from, so each reading thread opens its own.

#include "VLRegularFile.h"

#include <dcmtk/dcmdata/dcfcache.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLOpenedDicom {
public:
    // nullptr when the file cannot be read as DICOM; failure (if given) says
    // why. Values longer than maxReadLength stay on disk until asked for.
    static std::unique_ptr<VLOpenedDicom> open(const std::string &path, std::string *failure,
                                               Uint32 maxReadLength = DCM_MaxReadLength);

    VLOpenedDicom(const VLOpenedDicom &) = delete;
    VLOpenedDicom &operator=(const VLOpenedDicom &) = delete;

    const std::string &path() const { return path_; }
    DcmDataset &dataset() { return *format_.getDataset(); }
    DcmMetaInfo &metaInfo() { return *format_.getMetaInfo(); }
    // Keeps the file's stream open between reads of parts of a large value.
    DcmFileCache &cache() { return cache_; }
    // Where each compressed frame starts (see VLFrameFragments), found once
    // for all the frames read through this file; empty: the decoder finds them.
    std::optional<std::vector<uint32_t>> &frameStarts() { return frameStarts_; }

private:
    explicit VLOpenedDicom(const std::string &path) : path_(path), checked_(path) {}

    std::string path_;
    // Declared before the DCMTK objects: its descriptor must outlive their reads.
    VLRegularFile checked_;
    DcmFileFormat format_;
    DcmFileCache cache_;
    std::optional<std::vector<uint32_t>> frameStarts_;
};
