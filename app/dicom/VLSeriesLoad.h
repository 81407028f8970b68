#pragma once

// The state of one DICOM load: its file list, its slice dictionary and its
// progress. The sequential path and every block of the parallel path read into
// the same object, so both file a series identically; only who calls
// readRange and on which thread differs.

#include "VLLoadPartition.h"
#include "VLLoadProgress.h"
#include "VLSeriesLoadResult.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

class VLSeriesLoad {
public:
    explicit VLSeriesLoad(std::vector<std::filesystem::path> files);
    VLSeriesLoad(const VLSeriesLoad &) = delete;
    VLSeriesLoad &operator=(const VLSeriesLoad &) = delete;

    const std::vector<std::filesystem::path> &files() const { return files_; }
    VLLoadPartition::Mode mode() const { return VLLoadPartition::modeFor(files_.size()); }

    // Reads every file on the calling thread: a single file under the key "1",
    // more files under their instance numbers, one after the other.
    void readHere();
    // Reads the files of the range in increasing order; safe to call for
    // different ranges from several threads at once.
    void readRange(VLIndexRange range);
    // One block of a parallel load: its range, then its line "file reading K
    // finished" (K = 0 … 15) or "file reading last finished" for the tail.
    void readBlock(size_t block, VLIndexRange range);

    size_t filesRead() const { return filesRead_.load(std::memory_order_relaxed); }
    // Also counts the files read into progress (which must outlive the load).
    void reportTo(VLLoadProgress *progress) { progress_ = progress; }

    // A newer load has replaced this one: the files not yet read are skipped.
    void abandon() { abandoned_.store(true, std::memory_order_relaxed); }
    bool abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

    // Renumbers and checks the slices once all reads have ended. When nothing
    // usable is left, one line says so and the result carries no dictionary.
    VLSeriesLoadResult finish();

private:
    void readFile(size_t index);

    std::vector<std::filesystem::path> files_;
    std::shared_ptr<VLSliceDictionary> dictionary_ = std::make_shared<VLSliceDictionary>();
    std::atomic<size_t> filesRead_{0};
    std::atomic<bool> abandoned_{false};
    VLLoadProgress *progress_ = nullptr;
};
