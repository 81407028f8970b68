/*
 * Keeps one viewport arrangement per pair of modality and body part, fits it to the series of
 * another study, and converts the whole memory to and from text. toText() writes a line per entry
 * through encoded() and placedText(); fromText() reverses this with readLine(), readPlaced() and
 * decoded(), then stores through remember(), so loading obeys the same one-entry-per-pair rule as
 * normal use. The writing and reading helpers must change together, because the separators are
 * only unambiguous while encoded() escapes them.
 */
#include "VLLayoutMemory.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace {

// Tabs and line ends separate the fields and entries, and '/' the parts of a
// viewport's field: those, '%' and other control characters are written as %XX.
std::string encoded(const std::string &text)
{
    std::string out;
    // The unsigned type matters: as a negative char, a UTF-8 byte from 0x80 up would pass the <
    // 0x20 test and be escaped. "T1/T2" becomes "T1%2FT2".
    for (const unsigned char c : text) {
        if (c < 0x20 || c == '%' || c == '/' || c == 0x7f) {
            // Room for '%', two hex digits and the closing null.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::optional<std::string> decoded(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        const char *begin = text.data() + i + 1;
        // Both digits must be present and both must be consumed, so "%4" and "%4G" make the whole
        // text unreadable.
        if (i + 2 >= text.size() || std::from_chars(begin, begin + 2, value, 16).ptr != begin + 2)
            return std::nullopt;
        out += char(value);
        // Skips the two digits; the loop's own step skips the '%'.
        i += 2;
    }
    return out;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    // Empty parts are kept: n separators give n + 1 parts, and an empty text gives one empty part.
    // Callers can therefore count fields by position.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

bool readNumber(const std::string &text, size_t &value)
{
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // The whole text must be one number that fits: "12x", "-1" and an overflowing value are all
    // refused. value may have been written even so, and is not to be used then.
    return error == std::errc() && rest == end && !text.empty();
}

// "ORDER/STACK/DESCRIPTION", or "-" for an empty viewport.
std::string placedText(const std::optional<VLLayoutMemory::Placed> &placed)
{
    if (!placed)
        return "-";
    return std::to_string(placed->order) + "/" + std::to_string(placed->stack) + "/" + encoded(placed->description);
}

// The outer optional says whether the text could be read, the inner one whether the viewport holds
// anything: "-" gives a present outer value with nothing inside.
std::optional<std::optional<VLLayoutMemory::Placed>> readPlaced(const std::string &text)
{
    if (text == "-")
        return std::optional<VLLayoutMemory::Placed>();
    const std::vector<std::string> parts = split(text, '/');
    VLLayoutMemory::Placed placed;
    if (parts.size() != 3 || !readNumber(parts[0], placed.order) || !readNumber(parts[1], placed.stack))
        return std::nullopt;
    const std::optional<std::string> description = decoded(parts[2]);
    if (!description)
        return std::nullopt;
    placed.description = *description;
    return std::optional(placed);
}

} // namespace

void VLLayoutMemory::remember(const std::string &modality, const std::string &bodyPart,
                              const Arrangement &arrangement)
{
    // Overwriting in place keeps each pair unique, which lets recall() stop at the first hit.
    for (Entry &entry : m_entries)
        if (entry.modality == modality && entry.bodyPart == bodyPart) {
            entry.arrangement = arrangement;
            return;
        }
    m_entries.push_back({modality, bodyPart, arrangement});
}

std::optional<VLLayoutMemory::Arrangement> VLLayoutMemory::recall(const std::string &modality,
                                                                  const std::string &bodyPart) const
{
    for (const Entry &entry : m_entries)
        if (entry.modality == modality && entry.bodyPart == bodyPart)
            return entry.arrangement;
    return std::nullopt;
}

std::vector<std::optional<size_t>> VLLayoutMemory::match(const Arrangement &arrangement,
                                                         const std::vector<Series> &series)
{
    const std::vector<std::optional<Placed>> &wanted = arrangement.viewports;
    std::vector<std::optional<size_t>> chosen(wanted.size());
    std::vector<bool> used(series.size(), false);
    // Descriptions are settled for all viewports before any falls back to order, so a fallback
    // cannot take a series that a later viewport names. With "AX" (order 0) and "COR" (order 1)
    // wanted and the series "COR", "SAG" given, viewport 1 takes series 0; viewport 0 then finds
    // its place used and stays empty.
    for (size_t v = 0; v < wanted.size(); ++v) {
        // An empty description would match any other series without one, so such viewports wait
        // for the order pass.
        if (!wanted[v] || wanted[v]->description.empty())
            continue;
        for (size_t s = 0; s < series.size() && !chosen[v]; ++s)
            if (!used[s] && series[s].description == wanted[v]->description) {
                chosen[v] = s;
                used[s] = true;
            }
    }
    for (size_t v = 0; v < wanted.size(); ++v)
        if (wanted[v] && !chosen[v] && wanted[v]->order < series.size() && !used[wanted[v]->order]) {
            chosen[v] = wanted[v]->order;
            used[wanted[v]->order] = true;
        }
    return chosen;
}

std::string VLLayoutMemory::toText() const
{
    std::string text;
    for (const Entry &entry : m_entries) {
        // The layout's text is written unescaped, so it must contain no tab or line end.
        text += encoded(entry.modality) + "\t" + encoded(entry.bodyPart) + "\t" + entry.arrangement.layout.text();
        for (const std::optional<Placed> &placed : entry.arrangement.viewports)
            text += "\t" + placedText(placed);
        text += "\n";
    }
    return text;
}

std::optional<VLLayoutMemory::Entry> VLLayoutMemory::readLine(const std::string &line)
{
    const std::vector<std::string> fields = split(line, '\t');
    if (fields.size() < 3)
        return std::nullopt;
    const std::optional<std::string> modality = decoded(fields[0]), bodyPart = decoded(fields[1]);
    const std::optional<VLViewportLayout> layout = VLViewportLayout::parse(fields[2]);
    // The subtraction cannot wrap, as fewer than three fields were refused above. A line may name
    // fewer viewports than the layout has, but not more.
    if (!modality || !bodyPart || !layout || fields.size() - 3 > layout->count())
        return std::nullopt;
    Entry entry{*modality, *bodyPart, {*layout, {}}};
    for (size_t i = 3; i < fields.size(); ++i) {
        const std::optional<std::optional<Placed>> placed = readPlaced(fields[i]);
        if (!placed)
            return std::nullopt;
        entry.arrangement.viewports.push_back(*placed);
    }
    return entry;
}

VLLayoutMemory VLLayoutMemory::fromText(const std::string &text)
{
    VLLayoutMemory memory;
    std::istringstream lines(text);
    // When two lines name the same pair, the later one wins through remember().
    for (std::string line; std::getline(lines, line);)
        if (const std::optional<Entry> entry = readLine(line))
            memory.remember(entry->modality, entry->bodyPart, entry->arrangement);
    return memory;
}
