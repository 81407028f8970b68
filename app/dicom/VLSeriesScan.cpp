/*
 * Builds stacks from header records alone. The scans share one path: VLDicomFileFinder finds
 * files, VLHeaderScanner reads their headers, imagesOnly drops the overlays, VLSeriesGrouping
 * forms stacks and arrangeAll orders them. catalogue also gathers the overlays from the same
 * records, and scanMultiFrame puts the frames or tiles of one file through the same grouping and
 * ordering. fileListStack goes another way: it neither groups nor orders in space, but makes a
 * single stack by instance number. No state is kept between calls.
 */
#include "VLSeriesScan.h"

#include "VLDicomFileFinder.h"
#include "VLHeaderScanner.h"
#include "VLLog.h"
#include "VLOverlayScan.h"
#include "VLSeriesGrouping.h"
#include "VLStackOrder.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace {

auto preference(const VLStack &stack)
{
    // first() takes the front slice, so the stack must hold at least one. The slice count is
    // negated to make more slices compare smaller: 120 slices give -120, ahead of 30 slices with
    // -30.
    const std::optional<int64_t> &number = stack.first().seriesNumber;
    // Smaller is better: more slices first.
    return std::make_tuple(-static_cast<int64_t>(stack.slices.size()), !number.has_value(), number.value_or(0),
                           stack.studyUID, stack.seriesUID, stack.index);
}

// The header the scan gave each file, found by its path however it was spelt.
std::map<std::filesystem::path, const VLHeaderRecord *> byPath(const std::vector<VLHeaderRecord> &scanned)
{
    // The map points into scanned, which must outlive it unchanged. When two records normalise to
    // one path, as a/./b and a/b do, emplace keeps the first.
    std::map<std::filesystem::path, const VLHeaderRecord *> headers;
    for (const VLHeaderRecord &record : scanned)
        headers.emplace(record.path.lexically_normal(), &record);
    return headers;
}

// A file the scan did not read keeps only its path: no rows, no instance number.
VLHeaderRecord headerOf(const std::filesystem::path &file, size_t fileIndex,
                        const std::map<std::filesystem::path, const VLHeaderRecord *> &headers)
{
    const auto found = headers.find(file.lexically_normal());
    VLHeaderRecord record = found != headers.end() ? *found->second : VLHeaderRecord{};
    // Whatever path and index the scan recorded, the list's own spelling and place replace them;
    // VLStackLoad later hands this index to the dictionary.
    record.path = file;
    record.fileIndex = fileIndex;
    return record;
}

// Leaves out every file whose instance number a later file of the list shares.
std::vector<VLHeaderRecord> laterFilesWin(std::vector<VLHeaderRecord> records)
{
    // The first pass overwrites, so last ends up with the final place of each number: for 5, 6, 5
    // it holds 5 at place 2 and 6 at place 1, and the second pass drops place 0. Files without a
    // number never enter the map and are kept.
    std::map<int64_t, size_t> last;
    for (size_t place = 0; place < records.size(); ++place)
        if (records[place].instanceNumber)
            last[*records[place].instanceNumber] = place;
    std::vector<VLHeaderRecord> kept;
    for (size_t place = 0; place < records.size(); ++place) {
        const std::optional<int64_t> &number = records[place].instanceNumber;
        if (number && last[*number] != place) {
            vlWarn("The file %s was left out: a later file has the same instance number %lld.",
                   records[place].path.c_str(), static_cast<long long>(*number));
            continue;
        }
        kept.push_back(std::move(records[place]));
    }
    return kept;
}

bool numberedOneToN(const std::vector<VLHeaderRecord> &records)
{
    // An empty optional equals no number, so one file without an instance number makes this false.
    for (size_t place = 0; place < records.size(); ++place)
        if (records[place].instanceNumber != static_cast<int64_t>(place + 1))
            return false;
    return true;
}

// Orders each stack in space; a stack of mosaic tiles says so.
void arrangeAll(std::vector<VLStack> &stacks)
{
    for (VLStack &stack : stacks) {
        VLStackOrder::arrange(stack);
        stack.mosaic = !stack.slices.empty() && stack.first().mosaicTiles > 0;
    }
}

// Segmentations and structure sets are drawn over stacks, not read as one.
std::vector<VLHeaderRecord> imagesOnly(std::vector<VLHeaderRecord> records)
{
    records.erase(std::remove_if(records.begin(), records.end(), &VLOverlayScan::isOverlay), records.end());
    return records;
}

// The files that may hold a segmentation or structure set: those the header
// scan gave no image record, and those it found to be one.
std::vector<VLFoundFile> overlayCandidates(const std::vector<VLFoundFile> &files,
                                           const std::vector<VLHeaderRecord> &records)
{
    std::set<std::filesystem::path> images, overlays;
    for (const VLHeaderRecord &record : records)
        (VLOverlayScan::isOverlay(record) ? overlays : images).insert(record.path);
    std::vector<VLFoundFile> candidates;
    // With a an image, b an overlay and c without a record, b and c are candidates. A path in both
    // sets counts as an overlay.
    for (const VLFoundFile &file : files)
        if (overlays.count(file.path) || !images.count(file.path))
            candidates.push_back(file);
    return candidates;
}

} // namespace

VLStack VLSeriesScan::fileListStack(const std::vector<std::filesystem::path> &files,
                                    const std::vector<VLHeaderRecord> &scanned)
{
    const auto headers = byPath(scanned);
    std::vector<VLHeaderRecord> records;
    records.reserve(files.size());
    for (size_t index = 0; index < files.size(); ++index)
        records.push_back(headerOf(files[index], index, headers));
    VLStack stack;
    stack.order = VLStack::Order::Instance;
    if (!records.empty()) {
        stack.studyUID = records.front().studyUID;
        stack.seriesUID = records.front().seriesUID;
    }
    // One file is the series whatever its number.
    if (records.size() == 1) {
        stack.slices = std::move(records);
        return stack;
    }
    records = laterFilesWin(std::move(records));
    std::stable_sort(records.begin(), records.end(), [](const VLHeaderRecord &a, const VLHeaderRecord &b) {
        // Numbers are unique after laterFilesWin, so ties arise only among files without one;
        // those compare equal, and the stable sort leaves them in list order.
        constexpr int64_t none = std::numeric_limits<int64_t>::max();
        return std::make_tuple(!a.instanceNumber, a.instanceNumber.value_or(none)) <
               std::make_tuple(!b.instanceNumber, b.instanceNumber.value_or(none));
    });
    // Only the log speaks of renumbering: the records keep their instance numbers. Numbers 3, 5, 9
    // load as "1", "2", "3" because VLStackLoad keys the slices it reads by their place.
    if (!records.empty() && !numberedOneToN(records))
        vlLog("The series was renumbered 1 to %zu: its instance numbers were not 1 to %zu.", records.size(),
              records.size());
    stack.slices = std::move(records);
    return stack;
}

std::vector<VLStack> VLSeriesScan::scan(const std::filesystem::path &chosen)
{
    const std::vector<VLFoundFile> files = VLDicomFileFinder::find(chosen);
    std::vector<VLStack> stacks = VLSeriesGrouping::group(imagesOnly(VLHeaderScanner::scan(files)));
    arrangeAll(stacks);
    vlLog("%zu DICOM files in %s make %zu stacks.", files.size(), chosen.c_str(), stacks.size());
    return stacks;
}

VLScanCatalogue VLSeriesScan::catalogue(const std::filesystem::path &chosen)
{
    const std::vector<VLFoundFile> files = VLDicomFileFinder::find(chosen);
    std::vector<VLHeaderRecord> records = VLHeaderScanner::scan(files);
    VLScanCatalogue catalogue;
    // Must run before the next step moves records away; the candidates are worked out from the
    // full list, overlays included.
    catalogue.overlays = VLOverlayScan::scan(overlayCandidates(files, records));
    catalogue.stacks = VLSeriesGrouping::group(imagesOnly(std::move(records)));
    arrangeAll(catalogue.stacks);
    vlLog("%zu DICOM files in %s make %zu stacks.", files.size(), chosen.c_str(), catalogue.stacks.size());
    return catalogue;
}

std::vector<VLStack> VLSeriesScan::scanAll(const std::vector<std::filesystem::path> &chosen)
{
    std::vector<VLFoundFile> files;
    for (const std::filesystem::path &path : chosen) {
        std::vector<VLFoundFile> found = VLDicomFileFinder::find(path);
        files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // unique drops only neighbouring duplicates, so files found twice, say through a folder and by
    // name, must first be sorted next to each other.
    std::sort(files.begin(), files.end(), [](const VLFoundFile &a, const VLFoundFile &b) { return a.path < b.path; });
    files.erase(std::unique(files.begin(), files.end(),
                            [](const VLFoundFile &a, const VLFoundFile &b) { return a.path == b.path; }),
                files.end());
    std::vector<VLStack> stacks = VLSeriesGrouping::group(imagesOnly(VLHeaderScanner::scan(files)));
    arrangeAll(stacks);
    vlLog("%zu DICOM files among %zu chosen paths make %zu stacks.", files.size(), chosen.size(), stacks.size());
    return stacks;
}

std::optional<VLResult<std::vector<VLStack>>> VLSeriesScan::scanMultiFrame(const std::filesystem::path &file)
{
    const VLFoundFile found{file, {}, {}};
    VLHeaderRecord record;
    std::string failure;
    // A mosaic is one image that holds many, like a multi-frame file.
    if (!VLHeaderScanner::scanFile(found, record, &failure) || (record.numberOfFrames == 1 && !record.mosaicImages))
        return std::nullopt;
    std::vector<VLHeaderRecord> frames;
    // A frame count of zero or less also gets this far, as only a count of 1 without mosaic images
    // turns back above. A refusal here returns its reason, unlike the nullopt that has the file
    // opened as a single slice.
    if (!VLHeaderScanner::scanFrames(found, frames, &failure))
        return VLResult<std::vector<VLStack>>(VLFailure{"the frames of " + file.string() + " are refused: " + failure});
    // A mosaic whose count does not fit stays a lone image, opened as one.
    const bool mosaic = record.numberOfFrames == 1;
    // One frame here implies that mosaicImages was set. The empty test guards front(), and a first
    // frame without tiles means the image was not cut up.
    if (mosaic && (frames.empty() || frames.front().mosaicTiles == 0))
        return std::nullopt;
    const size_t tiles = frames.size();
    std::vector<VLStack> stacks = VLSeriesGrouping::group(std::move(frames));
    arrangeAll(stacks);
    if (mosaic)
        vlLog("%s holds a mosaic of %zu slices in %zu stacks.", file.c_str(), tiles, stacks.size());
    else
        vlLog("%s holds %lld frames in %zu stacks.", file.c_str(), static_cast<long long>(record.numberOfFrames),
              stacks.size());
    return VLResult<std::vector<VLStack>>(std::move(stacks));
}

std::optional<size_t> VLSeriesScan::preferredStack(const std::vector<VLStack> &stacks)
{
    if (stacks.empty())
        return std::nullopt;
    size_t best = 0;
    // The strict comparison keeps the earlier stack when two are equal. With 120 slices each,
    // series 2 beats series 4, and a series without a number loses to both.
    for (size_t i = 1; i < stacks.size(); ++i)
        if (preference(stacks[i]) < preference(stacks[best]))
            best = i;
    return best;
}
