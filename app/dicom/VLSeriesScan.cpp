#include "VLSeriesScan.h"

#include "VLDicomFileFinder.h"
#include "VLHeaderScanner.h"
#include "VLLog.h"
#include "VLSeriesGrouping.h"
#include "VLStackOrder.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

auto preference(const VLStack &stack)
{
    const std::optional<int64_t> &number = stack.first().seriesNumber;
    // Smaller is better: more slices first.
    return std::make_tuple(-static_cast<int64_t>(stack.slices.size()), !number.has_value(), number.value_or(0),
                           stack.studyUID, stack.seriesUID, stack.index);
}

} // namespace

std::vector<VLStack> VLSeriesScan::scan(const std::filesystem::path &chosen)
{
    const std::vector<VLFoundFile> files = VLDicomFileFinder::find(chosen);
    std::vector<VLStack> stacks = VLSeriesGrouping::group(VLHeaderScanner::scan(files));
    for (VLStack &stack : stacks)
        VLStackOrder::arrange(stack);
    vlLog("%zu DICOM files in %s make %zu stacks.", files.size(), chosen.c_str(), stacks.size());
    return stacks;
}

std::vector<VLStack> VLSeriesScan::scanAll(const std::vector<std::filesystem::path> &chosen)
{
    std::vector<VLFoundFile> files;
    for (const std::filesystem::path &path : chosen) {
        std::vector<VLFoundFile> found = VLDicomFileFinder::find(path);
        files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    std::sort(files.begin(), files.end(), [](const VLFoundFile &a, const VLFoundFile &b) { return a.path < b.path; });
    files.erase(std::unique(files.begin(), files.end(),
                            [](const VLFoundFile &a, const VLFoundFile &b) { return a.path == b.path; }),
                files.end());
    std::vector<VLStack> stacks = VLSeriesGrouping::group(VLHeaderScanner::scan(files));
    for (VLStack &stack : stacks)
        VLStackOrder::arrange(stack);
    vlLog("%zu DICOM files among %zu chosen paths make %zu stacks.", files.size(), chosen.size(), stacks.size());
    return stacks;
}

std::optional<VLResult<std::vector<VLStack>>> VLSeriesScan::scanMultiFrame(const std::filesystem::path &file)
{
    const VLFoundFile found{file, {}, {}};
    VLHeaderRecord record;
    std::string failure;
    if (!VLHeaderScanner::scanFile(found, record, &failure) || record.numberOfFrames == 1)
        return std::nullopt;
    std::vector<VLHeaderRecord> frames;
    if (!VLHeaderScanner::scanFrames(found, frames, &failure))
        return VLResult<std::vector<VLStack>>(VLFailure{"the frames of " + file.string() + " are refused: " + failure});
    std::vector<VLStack> stacks = VLSeriesGrouping::group(std::move(frames));
    for (VLStack &stack : stacks)
        VLStackOrder::arrange(stack);
    vlLog("%s holds %lld frames in %zu stacks.", file.c_str(), static_cast<long long>(record.numberOfFrames),
          stacks.size());
    return VLResult<std::vector<VLStack>>(std::move(stacks));
}

std::optional<size_t> VLSeriesScan::preferredStack(const std::vector<VLStack> &stacks)
{
    if (stacks.empty())
        return std::nullopt;
    size_t best = 0;
    for (size_t i = 1; i < stacks.size(); ++i)
        if (preference(stacks[i]) < preference(stacks[best]))
            best = i;
    return best;
}
