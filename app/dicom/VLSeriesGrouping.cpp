#include "VLSeriesGrouping.h"

#include "VLLog.h"
#include "VLVolumeSplit.h"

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
                vlWarn("%s repeats SOP Instance UID %s of %s; the file is used once.", record.path.c_str(),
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

// An enhanced frame's Frame Type says what it is more precisely than the
// object's Image Type (magnitude and field-map frames share one object).
const std::optional<std::string> &typeOf(const VLHeaderRecord &record)
{
    return record.frameType ? record.frameType : record.imageType;
}

// Series Instance UIDs are unique across studies: files that share one are
// one series, under the study most of them name (the first named on a tie),
// whatever a converter wrote in the others.
void oneStudyPerSeries(std::vector<VLHeaderRecord> &records)
{
    std::map<std::string, std::map<std::string, size_t>> studies;
    std::map<std::string, std::vector<std::string>> firstNamed;
    for (const VLHeaderRecord &record : records) {
        if (record.seriesUID.empty())
            continue;
        if (studies[record.seriesUID][record.studyUID]++ == 0)
            firstNamed[record.seriesUID].push_back(record.studyUID);
    }
    std::map<std::string, std::string> chosen;
    for (const auto &[series, counts] : studies) {
        if (counts.size() < 2)
            continue;
        std::string best;
        for (const std::string &study : firstNamed[series])
            if (best.empty() || counts.at(study) > counts.at(best))
                best = study;
        chosen[series] = best;
        size_t files = 0;
        for (const auto &[study, count] : counts)
            files += count;
        vlWarn("Series %s: its %zu images name %zu different Study Instance UIDs; it is listed under %s, which %zu of "
               "them name.",
               series.c_str(), files, counts.size(), best.c_str(), counts.at(best));
    }
    if (chosen.empty())
        return;
    for (VLHeaderRecord &record : records)
        if (const auto found = chosen.find(record.seriesUID); found != chosen.end())
            record.studyUID = found->second;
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
    stack.imageType = typeOf(record);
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

// Images at a repeated position become volumes; volumes that do not cover
// the positions of the others, stacks of their own.
std::vector<VLStack> withVolumes(std::vector<VLStack> stacks)
{
    std::vector<VLStack> split;
    for (VLStack &stack : stacks)
        for (VLStack &part : VLVolumeSplit::split(std::move(stack)))
            split.push_back(std::move(part));
    return split;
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
           typeOf(a) == typeOf(b) && orientationsMatch(a, b);
}

std::vector<VLStack> VLSeriesGrouping::group(std::vector<VLHeaderRecord> records)
{
    // Every series with its stacks, keyed by study and series UID.
    std::map<std::pair<std::string, std::string>, std::vector<VLStack>> series;
    records = withoutDuplicates(std::move(records));
    oneStudyPerSeries(records);
    for (VLHeaderRecord &record : records) {
        const std::pair<std::string, std::string> key(record.studyUID, record.seriesUID);
        file(series[key], std::move(record));
    }
    std::vector<std::vector<VLStack>> ordered;
    for (auto &[key, stacks] : series) {
        stacks = withVolumes(std::move(stacks));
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
