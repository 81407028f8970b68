#include "VLNrrdHeaderReader.h"

#include "VLTextValues.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Byte length of the line terminator at text[i], or 0 when there is none.
size_t terminatorLength(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    if (byte(i) == '\r')
        return byte(i + 1) == '\n' ? 2 : 1;
    if (byte(i) == '\n')
        return 1;
    if (byte(i) == 0xC2 && byte(i + 1) == 0x85)
        return 2;
    if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
        return 3;
    return 0;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Bytes taken by the UTF-8 character that starts at text[0].
size_t firstCharacterLength(std::string_view text)
{
    size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// Bytes taken by the UTF-8 character that ends the text.
size_t lastCharacterLength(std::string_view text)
{
    size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[text.size() - length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// The components of a vector written as "(x,y,z)": the first and the last
// character dropped, the rest split at every comma. Nothing when the token is
// too short to drop two characters.
std::optional<std::vector<std::string_view>> vectorComponents(std::string_view token)
{
    if (token.empty())
        return std::nullopt;
    const size_t first = firstCharacterLength(token);
    if (first >= token.size())
        return std::nullopt;
    std::string_view inner = token.substr(first);
    inner.remove_suffix(lastCharacterLength(inner));
    return split(inner, ',');
}

// A vector "(x,y,z)" of three finite numbers, each written whole; nothing
// otherwise.
std::optional<std::array<double, 3>> vectorValue(std::string_view token)
{
    const auto components = vectorComponents(token);
    if (!components || components->size() != 3)
        return std::nullopt;
    std::array<double, 3> vector{};
    for (size_t i = 0; i < 3; ++i) {
        const std::string_view text = (*components)[i];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), vector[i]);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(vector[i]))
            return std::nullopt;
    }
    return vector;
}

// The three axis vectors made unit length; nothing when one is missing, not
// a vector of three numbers, or of no length.
std::optional<std::array<double, 9>> unitDirections(const std::vector<std::string_view> &tokens)
{
    if (tokens.size() < 5)
        return std::nullopt;
    std::array<double, 9> directions{};
    for (size_t axis = 0; axis < 3; ++axis) {
        const std::optional<std::array<double, 3>> vector = vectorValue(tokens[2 + axis]);
        if (!vector)
            return std::nullopt;
        const double length = std::hypot((*vector)[0], (*vector)[1], (*vector)[2]);
        if (!(length > 0) || !std::isfinite(length))
            return std::nullopt;
        for (size_t i = 0; i < 3; ++i)
            directions[3 * axis + i] = (*vector)[i] / length;
    }
    return directions;
}

} // namespace

std::vector<std::string_view> VLNrrdHeaderReader::splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t terminator = terminatorLength(text, i);
        if (terminator == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += terminator;
        start = i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::optional<std::string_view> VLNrrdHeaderReader::beforeBlankLine(std::string_view text)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t terminator = terminatorLength(text, i);
        if (terminator == 0) {
            ++i;
            continue;
        }
        if (i == start)
            return text.substr(0, start);
        i += terminator;
        start = i;
    }
    return std::nullopt;
}

std::vector<std::string_view> VLNrrdHeaderReader::splitTokens(std::string_view line) { return split(line, ' '); }

int32_t VLNrrdHeaderReader::intValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
    const int64_t value = negative ? -magnitude : std::min(magnitude, limit - 1);
    return static_cast<int32_t>(value);
}

void VLNrrdHeaderReader::readText(std::string_view text)
{
    if (!VLTextValues::isValidUtf8(text))
        return;
    for (std::string_view line : splitLines(text))
        readLine(line);
}

void VLNrrdHeaderReader::readLine(std::string_view line)
{
    const std::vector<std::string_view> tokens = splitTokens(line);
    const auto token = [&](size_t i) { return i < tokens.size() ? tokens[i] : std::string_view(); };
    if (token(0) == "type:" && tokens.size() > 1)
        record_.type = std::string(token(1));
    if (token(0) == "dimension:" && tokens.size() > 1)
        record_.dimension = static_cast<uint32_t>(intValue(token(1)));
    if (token(0) == "sizes:")
        readSizes(tokens);
    if (token(0) == "encoding:" && tokens.size() > 1)
        record_.encoding = std::string(token(1));
    if (token(0) == "data" && token(1) == "file:" && tokens.size() > 2)
        record_.dataFile = std::string(token(2));
    if (token(0) == "space" && token(1) == "directions:")
        readSpaceDirections(tokens);
    if (token(0) == "space" && token(1) == "origin:")
        record_.spaceOrigin = tokens.size() > 2 ? vectorValue(tokens[2]) : std::nullopt;
    if (token(0) == "space:" && tokens.size() > 1)
        record_.rasSpace = token(1) == "RAS" || token(1) == "right-anterior-superior";
}

void VLNrrdHeaderReader::readSizes(const std::vector<std::string_view> &tokens)
{
    sawSizes_ = true;
    if (tokens.size() < 4) {
        sizesProblem_ = "its sizes line has fewer than three numbers";
        return;
    }
    sizesProblem_.clear();
    // Negative sizes wrap around like any unsigned field set from a signed value.
    record_.width = static_cast<uint32_t>(intValue(tokens[1]));
    record_.height = static_cast<uint32_t>(intValue(tokens[2]));
    record_.depth = static_cast<uint32_t>(intValue(tokens[3]));
}

void VLNrrdHeaderReader::readSpaceDirections(const std::vector<std::string_view> &tokens)
{
    if (tokens.size() < 5) {
        directionsProblem_ = "its space directions line has fewer than three vectors";
        return;
    }
    record_.spaceDirections = unitDirections(tokens);
    // Each axis takes its own component of its own vector: x of the first,
    // y of the second, z of the third.
    float spacing[3] = {};
    for (size_t axis = 0; axis < 3; ++axis) {
        const auto components = vectorComponents(tokens[2 + axis]);
        if (!components || components->size() <= axis) {
            directionsProblem_ = "a vector of its space directions line has too few components";
            return;
        }
        spacing[axis] = VLTextValues::leadingFloat((*components)[axis]);
    }
    directionsProblem_.clear();
    record_.cellspaceX = spacing[0];
    record_.cellspaceY = spacing[1];
    record_.cellspaceZ = spacing[2];
}

std::string VLNrrdHeaderReader::problem() const
{
    if (!sizesProblem_.empty())
        return sizesProblem_;
    if (!sawSizes_)
        return "it has no sizes line";
    if (record_.width == 0 || record_.height == 0 || record_.depth == 0)
        return "one of its sizes is 0";
    if (!record_.sampleBytes())
        return "its sizes are too large";
    return directionsProblem_;
}

namespace {

// A spacing the renderers can draw with: a volume of zero, infinite or
// undefined extent shows nothing at all.
bool usableSpacing(float spacing)
{
    constexpr float largest = 1e6f; // millimetres: a kilometre per voxel
    return std::isfinite(spacing) && spacing != 0.0f && std::fabs(spacing) <= largest;
}

} // namespace

std::string VLNrrdHeaderReader::replaceUnusableSpacings()
{
    std::string replaced;
    const std::pair<const char *, float *> axes[] = {
        {"x", &record_.cellspaceX}, {"y", &record_.cellspaceY}, {"z", &record_.cellspaceZ}};
    for (const auto &[name, spacing] : axes) {
        if (usableSpacing(*spacing))
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s%s %g", replaced.empty() ? "" : ", ", name, static_cast<double>(*spacing));
        replaced += text;
        *spacing = 1.0f;
    }
    return replaced;
}
