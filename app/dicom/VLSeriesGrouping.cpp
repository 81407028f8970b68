#include "VLSeriesGrouping.h"

#include "VLLog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

std::vector<VLHeaderRecord> withoutDuplicates(std::vector<VLHeaderRecord> records)
{
    // The frames of one multi-frame object, and the tiles of a mosaic, share
    // its SOP Instance UID.
    std::map<std::tuple<std::string, uint32_t, uint32_t>, std::filesystem::path> seen;
    std::vector<VLHeaderRecord> kept;
    kept.reserve(records.size());
    for (VLHeaderRecord &record : records) {
        if (!record.sopUID.empty()) {
            const auto [place, fresh] = seen.emplace(std::make_tuple(record.sopUID, record.frame, record.mosaicTile), record.path);
            if (!fresh) {
                vlLog("%s repeats SOP Instance UID %s of %s; the file is used once.", record.path.c_str(),
                      record.sopUID.c_str(), place->second.c_str());
                continue;
            }
        }
        kept.push_back(std::move(record));
    }
    return kept;
}

bool orientationsMatch(const VLHeaderRecord &a, const VLHeaderRecord &b)
{
    const bool usableA = VLSeriesGrouping::usableOrientation(a);
    const bool usableB = VLSeriesGrouping::usableOrientation(b);
    if (!usableA || !usableB)
        return true;
    for (size_t i = 0; i < 6; ++i)
        if (std::fabs((*a.orientation)[i] - (*b.orientation)[i]) > VLSeriesGrouping::orientationTolerance)
            return false;
    return true;
}

// Frames without a position of their own play in the order of their file;
// a second loop of the series is a stack of its own, not more frames.
bool frameLoop(const VLHeaderRecord &record) { return record.numberOfFrames > 1 && !record.position; }

// The stack a record joins inside its series, created when none fits.
void file(std::vector<VLStack> &stacks, VLHeaderRecord record)
{
    for (VLStack &stack : stacks) {
        if (VLSeriesGrouping::sameStack(stack.first(), record)) {
            stack.slices.push_back(std::move(record));
            return;
        }
    }
    VLStack stack;
    stack.studyUID = record.studyUID;
    stack.seriesUID = record.seriesUID;
    stack.slices.push_back(std::move(record));
    stacks.push_back(std::move(stack));
}

// Browser order of series: by study date and study, then series number (none last) and series.
auto seriesKey(const VLStack &stack)
{
    const VLHeaderRecord &first = stack.first();
    return std::make_tuple(first.studyDate.value_or(std::string("\x7f")), stack.studyUID,
                           !first.seriesNumber.has_value(), first.seriesNumber.value_or(0), stack.seriesUID);
}

void numberStacks(std::vector<VLStack> &stacks)
{
    std::stable_sort(stacks.begin(), stacks.end(), [](const VLStack &a, const VLStack &b) {
        return a.slices.size() > b.slices.size();
    });
    for (size_t i = 0; i < stacks.size(); ++i)
        stacks[i].index = i;
}

} // namespace

bool VLSeriesGrouping::usableOrientation(const VLHeaderRecord &record)
{
    if (!record.orientation)
        return false;
    const std::array<double, 6> &o = *record.orientation;
    for (const double value : o)
        if (!std::isfinite(value))
            return false;
    const double rowLength = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    const double columnLength = std::sqrt(o[3] * o[3] + o[4] * o[4] + o[5] * o[5]);
    const double dot = o[0] * o[3] + o[1] * o[4] + o[2] * o[5];
    return std::fabs(rowLength - 1.0) < 1e-3 && std::fabs(columnLength - 1.0) < 1e-3 && std::fabs(dot) < 1e-3;
}

bool VLSeriesGrouping::sameStack(const VLHeaderRecord &a, const VLHeaderRecord &b)
{
    if ((frameLoop(a) || frameLoop(b)) && a.path != b.path)
        return false;
    return a.rows == b.rows && a.columns == b.columns && a.samplesPerPixel == b.samplesPerPixel &&
           orientationsMatch(a, b);
}

std::vector<VLStack> VLSeriesGrouping::group(std::vector<VLHeaderRecord> records)
{
    // Every series with its stacks, keyed by study and series UID.
    std::map<std::pair<std::string, std::string>, std::vector<VLStack>> series;
    for (VLHeaderRecord &record : withoutDuplicates(std::move(records))) {
        const std::pair<std::string, std::string> key(record.studyUID, record.seriesUID);
        file(series[key], std::move(record));
    }
    std::vector<std::vector<VLStack>> ordered;
    for (auto &[key, stacks] : series) {
        numberStacks(stacks);
        ordered.push_back(std::move(stacks));
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const std::vector<VLStack> &a, const std::vector<VLStack> &b) {
        return seriesKey(a.front()) < seriesKey(b.front());
    });
    std::vector<VLStack> result;
    for (std::vector<VLStack> &stacks : ordered)
        for (VLStack &stack : stacks)
            result.push_back(std::move(stack));
    return result;
}
