#include "VLHeaderScanner.h"

#include "VLLoadPartition.h"
#include "VLLog.h"
#include "VLMosaic.h"
#include "VLMultiFrameScan.h"
#include "VLQuickHeader.h"
#include "VLRegularFile.h"
#include "VLWorkers.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Elements longer than this stay on disk; the scan needs none of them.
constexpr Uint32 readLengthLimit = 4096;
constexpr size_t maximumThreads = 8;

using Slots = std::vector<std::vector<VLHeaderRecord>>;

VLHeaderScanner::WorkerFaults faults;

void scanRange(const std::vector<VLFoundFile> &files, VLIndexRange range, Slots &slots)
{
    VLLogBatch batch;
    for (size_t index = range.first; index < range.end; ++index) {
        std::string failure;
        if (VLHeaderScanner::scanFrames(files[index], slots[index], &failure)) {
            for (VLHeaderRecord &record : slots[index])
                record.fileIndex = index;
        } else {
            vlWarn("%s is left out of the series scan: %s", files[index].path.c_str(), failure.c_str());
        }
    }
}

void scanBlocks(const std::vector<VLFoundFile> &files, Slots &slots)
{
    const std::vector<VLIndexRange> blocks = VLLoadPartition::blocks(files.size());
    const size_t threads = std::min<size_t>(blocks.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 2, maximumThreads));
    VLWorkers workers(blocks.size(), faults);
    workers.run(threads, [&] {
        size_t block = 0;
        while (workers.take(block))
            scanRange(files, blocks[block], slots);
    });
}

bool fillRecord(DcmItem &dataset, const VLFoundFile &file, const VLRegularFile &checked, VLHeaderRecord &record,
                std::string *failure)
{
    record.path = file.path;
    record.fileSize = checked.size();
    if (!VLHeaderRecord::fromDataset(dataset, record, failure))
        return false;
    // The file's own UIDs are the truth; a DICOMDIR's copy fills in where the file has none.
    if (record.studyUID.empty())
        record.studyUID = file.studyUID;
    if (record.seriesUID.empty())
        record.seriesUID = file.seriesUID;
    return true;
}

// Keeps where the pixels lie when the slice read can take them with one read:
// uncompressed little endian on a little-endian machine, one frame of 8 or
// 16 bits that fills Pixel Data (but for the pad of an odd length), and Pixel Data the last thing in the
// file (the full parser then has nothing after it to refuse). Anything else
// is read the full way.
void notePixels(const VLQuickHeader::Pixels &pixels, VLHeaderRecord &record)
{
    if (std::endian::native != std::endian::little || !pixels.nativeSyntax || !pixels.found ||
        record.numberOfFrames != 1 || record.mosaicImages || (record.bitsAllocated != 8 && record.bitsAllocated != 16))
        return;
    const uint64_t frameBytes =
        uint64_t(record.rows) * record.columns * record.samplesPerPixel * (record.bitsAllocated / 8u);
    // An odd frame is padded to an even length; the pad is never read.
    const bool fills = pixels.length == frameBytes || pixels.length == frameBytes + (frameBytes & 1);
    if (frameBytes == 0 || !fills || pixels.offset > record.fileSize ||
        record.fileSize - pixels.offset != pixels.length)
        return;
    record.nativePixels.elements = std::make_shared<const std::vector<uint8_t>>(pixels.sliceElements);
    record.nativePixels.explicitVr = pixels.explicitVr;
    record.nativePixels.offset = pixels.offset;
    record.nativePixels.length = pixels.length;
}

} // namespace

void VLHeaderScanner::setWorkerFaults(WorkerFaults injected)
{
    faults = injected;
}

bool VLHeaderScanner::scanFile(const VLFoundFile &file, VLHeaderRecord &record, std::string *failure, Reader reader)
{
    // Opened without blocking and checked on the descriptor, so a FIFO named
    // like a DICOM file is refused instead of hanging a worker.
    const VLRegularFile checked(file.path);
    if (!checked.good()) {
        if (failure)
            *failure = "cannot be read: " + checked.error();
        return false;
    }
    if (reader == Reader::Quick) {
        DcmDataset dataset;
        VLQuickHeader::Pixels pixels;
        if (VLQuickHeader::read(checked.descriptor(), checked.size(), dataset, pixels)) {
            if (!fillRecord(dataset, file, checked, record, failure))
                return false;
            notePixels(pixels, record);
            return true;
        }
    }
    DcmFileFormat format;
    const OFCondition status = format.loadFileUntilTag(checked.reopenName().c_str(), EXS_Unknown, EGL_noChange, readLengthLimit,
                                                       ERM_autoDetect, DCM_PixelData);
    if (status.bad()) {
        if (failure)
            *failure = std::string("cannot be read as DICOM (") + status.text() + ")";
        return false;
    }
    return fillRecord(*format.getDataset(), file, checked, record, failure);
}

bool VLHeaderScanner::scanFrames(const VLFoundFile &file, std::vector<VLHeaderRecord> &records, std::string *failure)
{
    VLHeaderRecord record;
    if (!scanFile(file, record, failure))
        return false;
    // A count below one promises no image at all: it cannot be trusted to
    // size anything, so the file is refused rather than guessed at.
    if (record.numberOfFrames < 1) {
        if (failure)
            *failure = "Number of Frames is " + std::to_string(record.numberOfFrames);
        return false;
    }
    if (record.numberOfFrames == 1 && record.mosaicImages) {
        records = VLMosaic::cut(record);
        return true;
    }
    // Frames are never tiles as well: the frames win.
    record.mosaicImages.reset();
    if (record.numberOfFrames == 1) {
        records.push_back(std::move(record));
        return true;
    }
    return VLMultiFrameScan::expand(record, records, failure);
}

std::vector<VLHeaderRecord> VLHeaderScanner::scan(const std::vector<VLFoundFile> &files)
{
    Slots slots(files.size());
    if (VLLoadPartition::modeFor(files.size()) == VLLoadPartition::Mode::Parallel)
        scanBlocks(files, slots);
    else
        scanRange(files, {0, files.size()}, slots);
    std::vector<VLHeaderRecord> records;
    records.reserve(files.size());
    for (std::vector<VLHeaderRecord> &slot : slots)
        for (VLHeaderRecord &record : slot)
            records.push_back(std::move(record));
    return records;
}
