#include "VLHeaderScanner.h"

#include "VLLoadPartition.h"
#include "VLLog.h"
#include "VLMultiFrameScan.h"
#include "VLRegularFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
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
            vlLog("%s is left out of the series scan: %s", files[index].path.c_str(), failure.c_str());
        }
    }
}

// Up to count threads running work; fewer when the system refuses one, since
// the threads already running take its share.
template <typename Work>
std::vector<std::thread> startHelpers(size_t count, Work &work)
{
    std::vector<std::thread> helpers;
    helpers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        try {
            if (faults.beforeStart)
                faults.beforeStart();
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    return helpers;
}

void scanBlocks(const std::vector<VLFoundFile> &files, Slots &slots)
{
    const std::vector<VLIndexRange> blocks = VLLoadPartition::blocks(files.size());
    const size_t threads = std::min<size_t>(blocks.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 2, maximumThreads));
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            for (size_t block = next++; block < blocks.size(); block = next++) {
                if (faults.inWorker)
                    faults.inWorker();
                scanRange(files, blocks[block], slots);
            }
        } catch (...) {
            // The others take no further block; the first failure is the caller's.
            next = blocks.size();
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> workers = startHelpers(threads - 1, work);
    work();
    for (std::thread &worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void VLHeaderScanner::setWorkerFaults(WorkerFaults injected)
{
    faults = injected;
}

bool VLHeaderScanner::scanFile(const VLFoundFile &file, VLHeaderRecord &record, std::string *failure)
{
    // Opened without blocking and checked on the descriptor, so a FIFO named
    // like a DICOM file is refused instead of hanging a worker.
    const VLRegularFile checked(file.path);
    if (!checked.good()) {
        if (failure)
            *failure = "cannot be read: " + checked.error();
        return false;
    }
    DcmFileFormat format;
    const OFCondition status = format.loadFileUntilTag(checked.reopenName().c_str(), EXS_Unknown, EGL_noChange, readLengthLimit,
                                                       ERM_autoDetect, DCM_PixelData);
    if (status.bad()) {
        if (failure)
            *failure = std::string("cannot be read as DICOM (") + status.text() + ")";
        return false;
    }
    record.path = file.path;
    record.fileSize = checked.size();
    if (!VLHeaderRecord::fromDataset(*format.getDataset(), record, failure))
        return false;
    // The file's own UIDs are the truth; a DICOMDIR's copy fills in where the file has none.
    if (record.studyUID.empty())
        record.studyUID = file.studyUID;
    if (record.seriesUID.empty())
        record.seriesUID = file.seriesUID;
    return true;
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
