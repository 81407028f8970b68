#pragma once

// Reads a file list the way the viewer reads a folder without positions: its
// headers scanned, the series put in instance-number order, then the stack
// load reading it as a file list.

#include "VLHeaderScanner.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <filesystem>
#include <vector>

inline VLStack fileListSeries(const std::vector<std::filesystem::path> &files)
{
    std::vector<VLFoundFile> found;
    for (const std::filesystem::path &file : files)
        found.push_back({file, {}, {}});
    return VLSeriesScan::fileListStack(files, VLHeaderScanner::scan(found));
}

inline VLStackLoad::Loaded loadFileList(const std::vector<std::filesystem::path> &files,
                                        VLLoadProgress *progress = nullptr)
{
    return VLStackLoad::load(fileListSeries(files), progress, VLStackLoad::Source::FileList);
}
