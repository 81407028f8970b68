/*
 * Opens a slice from what the header scan kept: the dataset is parsed from the elements held in
 * memory, and readPixels later fetches pixel bytes straight from the file at the recorded offset.
 */
#include "VLNativeSlice.h"

#include <dcmtk/dcmdata/dcistrmb.h>

#include <cerrno>
#include <unistd.h>

std::unique_ptr<VLNativeSlice> VLNativeSlice::open(const VLHeaderRecord &record)
{
    const VLHeaderRecord::NativePixels &pixels = record.nativePixels;
    if (!pixels.known())
        return nullptr;
    std::unique_ptr<VLNativeSlice> slice(new VLNativeSlice(record.path));
    if (!slice->file_.good() || slice->file_.size() != record.fileSize)
        return nullptr;
    slice->syntax_ = pixels.explicitVr ? EXS_LittleEndianExplicit : EXS_LittleEndianImplicit;
    slice->pixelOffset_ = pixels.offset;
    slice->pixelLength_ = pixels.length;
    const std::vector<uint8_t> &elements = *pixels.elements;
    if (elements.empty())
        return slice;
    DcmInputBufferStream stream;
    stream.setBuffer(elements.data(), static_cast<offile_off_t>(elements.size()));
    // Marks the buffer as complete, so the parser does not wait for more input.
    stream.setEos();
    DcmDataset &dataset = slice->dataset_;
    dataset.transferInit();
    const OFCondition status = dataset.read(stream, slice->syntax_, EGL_noChange, 0xFFFFFFFF);
    dataset.transferEnd();
    if (status.bad())
        return nullptr;
    return slice;
}

bool VLNativeSlice::readPixels(uint8_t *buffer, uint64_t offset, uint64_t bytes) const
{
    // Written as a subtraction so that offset + bytes cannot overflow. With a length of 100 and
    // offset 90, 10 bytes pass and 11 fail.
    if (offset > pixelLength_ || bytes > pixelLength_ - offset)
        return false;
    uint64_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(file_.descriptor(), buffer + done, bytes - done,
                                    static_cast<off_t>(pixelOffset_ + offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file ended early; a short read just goes round again.
        if (got <= 0)
            return false;
        done += static_cast<uint64_t>(got);
    }
    return true;
}
