#pragma once

// A single-frame file whose pixels the header scan located (see
// VLHeaderRecord::NativePixels): its description is parsed from the few
// elements the scan kept, and its pixels are read with one pread, so the
// slice read does not parse the whole file a second time. The toolkit parses
// those elements as it would in the file, so every value means the same as
// on the full path.
//
// Not shared between threads; each reading thread opens its own.

#include "VLHeaderRecord.h"
#include "VLRegularFile.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <cstdint>
#include <memory>
#include <string>

class VLNativeSlice {
public:
    // nullptr when the record does not locate its pixels, the file cannot be
    // opened or is no longer the size the scan read, or the kept elements do
    // not parse; the caller then reads the file the full way.
    static std::unique_ptr<VLNativeSlice> open(const VLHeaderRecord &record);

    VLNativeSlice(const VLNativeSlice &) = delete;
    VLNativeSlice &operator=(const VLNativeSlice &) = delete;

    const std::string &path() const { return path_; }
    DcmDataset &dataset() { return dataset_; }
    E_TransferSyntax syntax() const { return syntax_; }
    uint64_t pixelLength() const { return pixelLength_; }
    // bytes of the pixel value from offset; false when the file gives fewer.
    bool readPixels(uint8_t *buffer, uint64_t offset, uint64_t bytes) const;

private:
    explicit VLNativeSlice(const std::filesystem::path &path) : path_(path.string()), file_(path) {}

    std::string path_;
    VLRegularFile file_;
    DcmDataset dataset_;
    E_TransferSyntax syntax_ = EXS_LittleEndianExplicit;
    uint64_t pixelOffset_ = 0;
    uint64_t pixelLength_ = 0;
};
