/*
 * Decodes a single slice from its header record without building the volume around it. The record
 * is first looked up in the stack's flat list, then decoded along one of three paths: a tile cut
 * from a mosaic, one frame of a multi-frame file, or a whole single-frame file. The files are
 * opened with their value mapping deferred, so the reading step itself compares the slice's grey
 * map with the target and rewrites the samples only where the two differ.
 */
#include "VLSliceRead.h"

#include "VLDicomFile.h"
#include "VLMosaic.h"
#include "VLOpenedDicom.h"
#include "VLPixelConverter.h"

#include <algorithm>
#include <memory>

namespace {

// Grey samples take two bytes; colour records size their own buffer.
std::shared_ptr<VLBytes> greyPlace(uint64_t width, uint64_t height, uint16_t samplesPerPixel)
{
    if (samplesPerPixel != 1 || width == 0 || height == 0)
        return nullptr;
    return VLBytes::allocate(size_t(width * height * 2));
}

std::shared_ptr<VLDicomFile> decodeTile(const VLHeaderRecord &record, std::string *failure)
{
    const VLMosaic::Region whole = VLMosaic::mosaicRegion(record);
    const std::shared_ptr<VLDicomFile> mosaic =
        VLDicomFile::initWithDCMFile3(record.path.string(), failure, nullptr, VLDicomFile::Mapping::Deferred);
    if (!mosaic)
        return nullptr;
    // The tile's rectangle comes from the scanned record, so it only fits an image of the size
    // that record implies; a file replaced since the scan is refused here.
    if (mosaic->width() != whole.width || mosaic->height() != whole.height) {
        *failure = "its image is no longer the mosaic the scan found";
        return nullptr;
    }
    const VLMosaic::Region tile = VLMosaic::tileRegion(record);
    std::shared_ptr<VLDicomFile> slice = VLDicomFile::initWithRegion(
        *mosaic, tile.x, tile.y, tile.width, tile.height, greyPlace(tile.width, tile.height, record.samplesPerPixel));
    if (!slice)
        *failure = "its tile cannot be cut from the mosaic";
    return slice;
}

std::shared_ptr<VLDicomFile> decodeFrame(const VLHeaderRecord &record, std::string *failure)
{
    const std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(record.path.string(), failure);
    if (!file)
        return nullptr;
    return VLDicomFile::initWithFrame(*file, record.frame, failure,
                                      greyPlace(record.columns, record.rows, record.samplesPerPixel),
                                      VLDicomFile::Mapping::Deferred);
}

std::shared_ptr<VLDicomFile> decode(const VLHeaderRecord &record, std::string *failure)
{
    // Tiles are tested before frames, so a record with both is cut from its mosaic.
    if (record.mosaicTiles > 0)
        return decodeTile(record, failure);
    if (record.numberOfFrames > 1)
        return decodeFrame(record, failure);
    return VLDicomFile::initWithDCMFile3(record.path.string(), failure,
                                          greyPlace(record.columns, record.rows, record.samplesPerPixel),
                                          VLDicomFile::Mapping::Deferred);
}

} // namespace

const VLHeaderRecord *VLSliceRead::record(const VLStack &stack, size_t volume, size_t slice)
{
    const size_t depth = stack.depth();
    // With 20 slices per volume, slice 25 of volume 0 must be refused here, because index 25 is a
    // valid record of volume 1. A volumeCount of 0 is treated as one volume.
    if (volume >= std::max<size_t>(stack.volumeCount, 1) || slice >= depth)
        return nullptr;
    const size_t index = volume * depth + slice;
    // The list can hold fewer records than volumeCount times depth, so the index is checked as
    // well.
    return index < stack.slices.size() ? &stack.slices[index] : nullptr;
}

std::optional<VLSliceRead::Slice> VLSliceRead::read(const VLHeaderRecord &record, const VLValueMap &target,
                                                    std::string *failure)
{
    // The decoders write their reason through this pointer, so they get a local string even when
    // the caller passed none.
    std::string reason;
    const std::shared_ptr<VLDicomFile> decoded = decode(record, &reason);
    if (!decoded || !decoded->data() || decoded->data()->size() == 0) {
        if (failure)
            *failure = decoded ? "its slice has no pixels" : reason;
        return std::nullopt;
    }
    Slice slice{decoded->data(), decoded->width(), decoded->height()};
    const VLDicomFile::GreyValues &values = decoded->greyValues();
    // Grey is recognised by size alone: 512 x 512 grey samples fill exactly 524288 bytes. A buffer
    // of another size counts as colour and is returned as decoded, without remapping.
    const bool colour = decoded->data()->size() != size_t(slice.width * slice.height * 2);
    if (colour || (values.isFinished() && values.slope == target.slope && values.intercept == target.intercept))
        return slice;
    // Rare (rescaled stacks): a copy of one slice costs nothing beside its decoding.
    std::shared_ptr<VLBytes> words = VLBytes::copyOf(slice.bytes->data(), slice.bytes->size());
    if (!words) {
        if (failure)
            *failure = "not enough memory for its samples";
        return std::nullopt;
    }
    VLPixelConverter::remap(reinterpret_cast<uint16_t *>(words->mutableData()), words->size() / 2, values.isSigned,
                            values.slope, values.intercept, target);
    slice.bytes = std::move(words);
    return slice;
}
