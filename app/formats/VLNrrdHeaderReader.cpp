#include "VLNrrdHeaderReader.h"

#include "VLNrrdFields.h"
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

// The tokens from first on joined again with single blanks, without blanks or
// tabs at either end: the value of a field whose words contain blanks.
std::string_view restOfLine(std::string_view line, const std::vector<std::string_view> &tokens, size_t first)
{
    if (first >= tokens.size())
        return {};
    std::string_view rest = line.substr(static_cast<size_t>(tokens[first].data() - line.data()));
    const size_t begin = rest.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    rest.remove_prefix(begin);
    return rest.substr(0, rest.find_last_not_of(" \t") + 1);
}

// A whole decimal number, nothing else; nothing otherwise.
std::optional<int64_t> wholeNumber(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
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

namespace {

// The text's first blank line: where it starts and its terminator's length.
std::optional<std::pair<size_t, size_t>> firstBlankLine(std::string_view text)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t terminator = terminatorLength(text, i);
        if (terminator == 0) {
            ++i;
            continue;
        }
        if (i == start)
            return std::pair(start, terminator);
        i += terminator;
        start = i;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> VLNrrdHeaderReader::beforeBlankLine(std::string_view text)
{
    const auto blank = firstBlankLine(text);
    if (!blank)
        return std::nullopt;
    return text.substr(0, blank->first);
}

std::optional<size_t> VLNrrdHeaderReader::afterBlankLine(std::string_view text)
{
    const auto blank = firstBlankLine(text);
    if (!blank)
        return std::nullopt;
    return blank->first + blank->second;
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
    notUtf8_ = !VLTextValues::isValidUtf8(text);
    if (notUtf8_)
        return;
    for (std::string_view line : splitLines(text))
        readLine(line);
}

void VLNrrdHeaderReader::readLine(std::string_view line)
{
    const std::vector<std::string_view> tokens = splitTokens(line);
    const auto token = [&](size_t i) { return i < tokens.size() ? tokens[i] : std::string_view(); };
    if (token(0) == "type:" && tokens.size() > 1)
        record_.type = std::string(restOfLine(line, tokens, 1));
    if (token(0) == "dimension:" && tokens.size() > 1)
        record_.dimension = static_cast<uint32_t>(intValue(token(1)));
    if (token(0) == "sizes:")
        readSizes(tokens);
    if (token(0) == "encoding:" && tokens.size() > 1)
        record_.encoding = std::string(token(1));
    if (token(0) == "data" && token(1) == "file:" && tokens.size() > 2)
        readDataFile(tokens, 2);
    if (token(0) == "datafile:" && tokens.size() > 1)
        readDataFile(tokens, 1);
    if (token(0) == "space" && token(1) == "directions:")
        readSpaceDirections(tokens);
    if (token(0) == "space" && token(1) == "origin:")
        record_.spaceOrigin = tokens.size() > 2 ? vectorValue(tokens[2]) : std::nullopt;
    if (token(0) == "space:" && tokens.size() > 1)
        readSpace(restOfLine(line, tokens, 1));
    if (token(0) == "spacings:")
        readSpacings(tokens);
    if (token(0) == "endian:" && tokens.size() > 1)
        readEndian(token(1));
    if (token(0) == "byte" && token(1) == "skip:" && tokens.size() > 2)
        readSkip("byte skip", token(2), -1, record_.byteSkip);
    if (token(0) == "byteskip:" && tokens.size() > 1)
        readSkip("byte skip", token(1), -1, record_.byteSkip);
    if (token(0) == "line" && token(1) == "skip:" && tokens.size() > 2)
        readSkip("line skip", token(2), 0, record_.lineSkip);
    if (token(0) == "lineskip:" && tokens.size() > 1)
        readSkip("line skip", token(1), 0, record_.lineSkip);
}

void VLNrrdHeaderReader::setProblem(const char *field, std::string problem)
{
    for (auto &[name, text] : fieldProblems_)
        if (name == field) {
            text = std::move(problem);
            return;
        }
    fieldProblems_.emplace_back(field, std::move(problem));
}

void VLNrrdHeaderReader::readEndian(std::string_view value)
{
    const std::optional<bool> big = VLNrrdFields::bigEndian(value);
    setProblem("endian", big ? "" : "its endian \"" + std::string(value) + "\" is neither little nor big");
    if (big)
        record_.bigEndian = *big;
}

void VLNrrdHeaderReader::readSkip(const char *field, std::string_view value, int64_t lowest, int64_t &skip)
{
    const std::optional<int64_t> number = wholeNumber(value);
    if (!number || *number < lowest) {
        setProblem(field, std::string("its ") + field + " \"" + std::string(value) + "\" is not a whole number of at least " +
                              std::to_string(lowest));
        return;
    }
    setProblem(field, "");
    skip = *number;
}

void VLNrrdHeaderReader::readDataFile(const std::vector<std::string_view> &tokens, size_t first)
{
    const std::string_view name = tokens[first];
    // "LIST" and a printf pattern with its numbers name several files, one
    // slab each; the volume is read from one file only.
    const bool several = name == "LIST" || (name.find('%') != std::string_view::npos && tokens.size() >= first + 4);
    setProblem("data file", several ? "its data file line names several files; only one data file is read" : "");
    record_.dataFile = std::string(name);
}

void VLNrrdHeaderReader::readSpace(std::string_view value)
{
    const std::optional<VLNrrdSpace> space = VLNrrdFields::space(value);
    setProblem("space", space ? "" : "its space \"" + std::string(value) + "\" is not one this viewer reads");
    record_.rasSpace = space == VLNrrdSpace::ras;
}

void VLNrrdHeaderReader::readSpacings(const std::vector<std::string_view> &tokens)
{
    // A short line, like a missing one, leaves the spacings of the directions
    // or of unit size.
    if (tokens.size() < 4 || sawDirections_)
        return;
    // Without directions a spacing only says how far apart samples lie.
    record_.cellspaceX = std::fabs(VLTextValues::leadingDouble(tokens[1]));
    record_.cellspaceY = std::fabs(VLTextValues::leadingDouble(tokens[2]));
    record_.cellspaceZ = std::fabs(VLTextValues::leadingDouble(tokens[3]));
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
    fourthSize_ = tokens.size() > 4 ? std::optional(intValue(tokens[4])) : std::nullopt;
}

void VLNrrdHeaderReader::readSpaceDirections(const std::vector<std::string_view> &tokens)
{
    if (tokens.size() < 5) {
        directionsProblem_ = "its space directions line has fewer than three vectors";
        return;
    }
    record_.spaceDirections = unitDirections(tokens);
    // A vector's length is its axis' spacing. A token that is not a vector of
    // three numbers ("none", a short vector) gives its axis its own component
    // instead: x of the first, y of the second, z of the third.
    double spacing[3] = {};
    for (size_t axis = 0; axis < 3; ++axis) {
        if (const auto vector = vectorValue(tokens[2 + axis])) {
            spacing[axis] = std::hypot((*vector)[0], (*vector)[1], (*vector)[2]);
            continue;
        }
        const auto components = vectorComponents(tokens[2 + axis]);
        if (!components || components->size() <= axis) {
            directionsProblem_ = "a vector of its space directions line has too few components";
            return;
        }
        spacing[axis] = VLTextValues::leadingDouble((*components)[axis]);
    }
    directionsProblem_.clear();
    sawDirections_ = true;
    record_.cellspaceX = spacing[0];
    record_.cellspaceY = spacing[1];
    record_.cellspaceZ = spacing[2];
}

std::string VLNrrdHeaderReader::problem() const
{
    // Said first, since the header's lines were not read at all.
    if (notUtf8_)
        return "its header is not UTF-8 text";
    if (!sizesProblem_.empty())
        return sizesProblem_;
    if (!sawSizes_)
        return "it has no sizes line";
    if (const std::string dimension = dimensionProblem(); !dimension.empty())
        return dimension;
    if (record_.width == 0 || record_.height == 0 || record_.depth == 0)
        return "one of its sizes is 0";
    if (!record_.sampleBytes())
        return "its sizes are too large";
    if (!directionsProblem_.empty())
        return directionsProblem_;
    return valueProblem();
}

std::string VLNrrdHeaderReader::dimensionProblem() const
{
    // No dimension line (or 0) keeps the first three sizes, as ever.
    const uint32_t dimension = record_.dimension;
    if (dimension == 0 || dimension == 3)
        return "";
    if (dimension != 4)
        return "its dimension is " + std::to_string(static_cast<int32_t>(dimension)) +
               "; only 3, or 4 with a last size of 1, is read";
    if (!fourthSize_)
        return "its dimension is 4 but its sizes line has fewer than four numbers";
    // Three values first: a colour picture with a last size of 1 must not
    // pass for a grey volume three samples wide.
    if (record_.width == 3)
        return "its dimension is 4 with 3 values per voxel (sizes 3 ...), a colour or vector volume; "
               "only volumes of one value per voxel are read";
    if (*fourthSize_ == 1)
        return "";
    return "its dimension is 4 with a last size of " + std::to_string(*fourthSize_) +
           "; only a last size of 1 is read";
}

std::string VLNrrdHeaderReader::valueProblem() const
{
    if (!record_.type.empty() && !VLNrrdFields::sampleType(record_.type))
        return "its type \"" + record_.type + "\" is not a sample type this viewer reads";
    if (!record_.encoding.empty() && !VLNrrdFields::encoding(record_.encoding))
        return "its encoding \"" + record_.encoding + "\" is not one this viewer reads";
    for (const auto &[field, problem] : fieldProblems_)
        if (!problem.empty())
            return problem;
    return "";
}

namespace {

// A spacing the renderers can draw with: a volume of zero, infinite or
// undefined extent shows nothing at all.
bool usableSpacing(double spacing)
{
    constexpr double largest = 1e6; // millimetres: a kilometre per voxel
    return std::isfinite(spacing) && spacing != 0.0 && std::fabs(spacing) <= largest;
}

} // namespace

std::string VLNrrdHeaderReader::replaceUnusableSpacings()
{
    std::string replaced;
    const std::pair<const char *, double *> axes[] = {
        {"x", &record_.cellspaceX}, {"y", &record_.cellspaceY}, {"z", &record_.cellspaceZ}};
    for (const auto &[name, spacing] : axes) {
        if (usableSpacing(*spacing))
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s%s %g", replaced.empty() ? "" : ", ", name, *spacing);
        replaced += text;
        *spacing = 1.0;
    }
    return replaced;
}
