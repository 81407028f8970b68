/*
 * Reads the listed files into one shared dictionary, passing each file's index in the list, either
 * in one call through readHere or range by range through readBlock. Once the reads have ended,
 * finish normalises the dictionary and turns its slice count into the result.
 */
#include "VLSeriesLoad.h"

#include "VLLog.h"
#include "VLSeriesNormaliser.h"
#include "VLSliceReader.h"

VLSeriesLoad::VLSeriesLoad(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}

void VLSeriesLoad::readHere()
{
    if (mode() == VLLoadPartition::Mode::Single) {
        VLSliceReader::readInto(*dictionary_, files_[0], 0, std::string("1"));
        filesRead_.fetch_add(1, std::memory_order_relaxed);
        if (progress_)
            progress_->read.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    readRange({0, files_.size()});
}

void VLSeriesLoad::readRange(VLIndexRange range)
{
    // Asked before each file, so an abandoned load still completes the file it is on.
    for (size_t index = range.first; index < range.end && !abandoned(); ++index)
        readFile(index);
}

void VLSeriesLoad::readBlock(size_t block, VLIndexRange range)
{
    readRange(range);
    if (block < VLLoadPartition::workerBlocks)
        vlLog("file reading %zu finished", block);
    else
        vlLog("file reading last finished");
}

void VLSeriesLoad::readFile(size_t index)
{
    VLSliceReader::readInto(*dictionary_, files_[index], index);
    // Counts files tried, not slices gained; a file that yields no slice shows up only in finish.
    filesRead_.fetch_add(1, std::memory_order_relaxed);
    if (progress_)
        progress_->read.fetch_add(1, std::memory_order_relaxed);
}

VLSeriesLoadResult VLSeriesLoad::finish()
{
    VLSeriesLoadResult result;
    result.files = files_.size();
    if (files_.empty()) {
        vlLog("No DICOM files were found; the current volume stays.");
        return result;
    }
    VLSeriesNormaliser::normalise(*dictionary_);
    result.slices = dictionary_->count();
    // Ten files giving eight slices report two skipped; files an abandoned load never reached
    // count here too.
    result.skipped = result.files - result.slices;
    if (result.slices == 0) {
        vlLog("None of the %zu DICOM files gave a slice; the current volume stays.", result.files);
        return result;
    }
    result.dictionary = dictionary_;
    return result;
}
