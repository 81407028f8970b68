/*
 * Chooses how a load runs from its file count alone and cuts the list into index ranges that match
 * that choice.
 */
#include "VLLoadPartition.h"

VLLoadPartition::Mode VLLoadPartition::modeFor(size_t fileCount)
{
    if (fileCount == 0)
        return Mode::Empty;
    if (fileCount == 1)
        return Mode::Single;
    return fileCount < parallelThreshold ? Mode::Sequential : Mode::Parallel;
}

std::vector<VLIndexRange> VLLoadPartition::blocks(size_t fileCount)
{
    if (fileCount < parallelThreshold)
        return {VLIndexRange{0, fileCount}};
    // The shift divides by the 16 worker blocks: 40 files give a share of 2, blocks covering 0 to
    // 31 and a tail of 32 to 39. With 32 files the tail is empty.
    const size_t share = fileCount >> 4;
    std::vector<VLIndexRange> ranges;
    ranges.reserve(workerBlocks + 1);
    for (size_t k = 0; k < workerBlocks; ++k)
        ranges.push_back({k * share, (k + 1) * share});
    ranges.push_back({workerBlocks * share, fileCount});
    return ranges;
}
