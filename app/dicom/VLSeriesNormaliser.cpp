/*
 * Turns the entries of a filled dictionary into a gapless series for joining. normalise copies the
 * entries, sorts them by orderKey, takes the first in that order as the pattern the others must
 * match, and gives the survivors new keys by place. It writes back only when something changed.
 * The copy and the write-back lock the dictionary separately, so the reads must have ended before:
 * an entry inserted in between would be lost.
 */
#include "VLSeriesNormaliser.h"

#include "VLLog.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Slice {
    std::string key;
    VLSliceDictionary::Entry entry;
};

bool isColour(const VLDicomFile &record) { return record.photinterpret() == "RGB"; }

// Sort key: numeric instance numbers first in numeric order, then the rest;
// ties in file-list order.
auto orderKey(const Slice &slice)
{
    const std::optional<int64_t> number = VLSeriesNormaliser::numericInstanceNumber(slice.key);
    // false sorts before true, so numeric keys lead. Keys without a number all get 0 and fall back
    // on the file index alone; "7" and "07" tie the same way.
    return std::make_tuple(!number.has_value(), number.value_or(0), slice.entry.fileIndex);
}

std::vector<Slice> inJoiningOrder(const VLSliceDictionary::Entries &entries)
{
    std::vector<Slice> slices;
    slices.reserve(entries.size());
    for (const auto &[key, entry] : entries)
        slices.push_back({key, entry});
    std::sort(slices.begin(), slices.end(),
              [](const Slice &a, const Slice &b) { return orderKey(a) < orderKey(b); });
    return slices;
}

bool matches(const VLDicomFile &first, const VLDicomFile &other)
{
    // Needs records that hold pixel data, as VLSliceReader::readInto ensures by turning away those
    // without.
    return other.width() == first.width() && other.height() == first.height() &&
           isColour(other) == isColour(first) && other.data()->size() == first.data()->size();
}

std::string describe(const VLDicomFile &record)
{
    return std::to_string(record.width()) + "x" + std::to_string(record.height()) +
           (isColour(record) ? " colour, " : " grey, ") + std::to_string(record.data()->size()) + " bytes";
}

} // namespace

std::optional<int64_t> VLSeriesNormaliser::numericInstanceNumber(std::string_view text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // Digits build up as a positive number and the sign comes last, so "-12" runs 1, 12, -12.
        // A value beyond int64_t counts as no number instead of wrapping round.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    return negative ? -value : value;
}

bool VLSeriesNormaliser::hasKeysOneToN(const VLSliceDictionary::Entries &entries)
{
    // Map keys are unique, so finding N expected texts among N entries leaves room for no other
    // key. An empty dictionary passes.
    for (size_t number = 1; number <= entries.size(); ++number) {
        if (!entries.count(std::to_string(number)))
            return false;
    }
    return true;
}

VLSeriesNormaliser::Outcome VLSeriesNormaliser::normalise(VLSliceDictionary &dictionary)
{
    const VLSliceDictionary::Entries entries = dictionary.entries();
    if (entries.empty())
        return {};
    const std::vector<Slice> slices = inJoiningOrder(entries);
    const VLDicomFile &first = *slices.front().entry.record;

    Outcome outcome;
    VLSliceDictionary::Entries joinable;
    for (const Slice &slice : slices) {
        const VLDicomFile &record = *slice.entry.record;
        if (!matches(first, record)) {
            vlLog("The file %s was left out: its slice is %s, the first slice is %s.", slice.entry.file.c_str(),
                  describe(record).c_str(), describe(first).c_str());
            ++outcome.leftOut;
            continue;
        }
        const std::string key = std::to_string(joinable.size() + 1);
        // With keys 1, 2, 3 and slice 2 left out, slice 3 gets key "2" and counts as renumbered.
        // Were slice 3 the one left out, no key would change, which is why the write-back below
        // also looks at leftOut.
        outcome.renumbered = outcome.renumbered || key != slice.key;
        joinable.emplace(key, slice.entry);
    }
    if (outcome.renumbered)
        vlLog("The series was renumbered 1 to %zu: its instance numbers were not 1 to %zu.", joinable.size(),
              joinable.size());
    if (outcome.renumbered || outcome.leftOut > 0)
        dictionary.replaceEntries(std::move(joinable));
    return outcome;
}
