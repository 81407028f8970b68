/*
 * Turns a word from a header into a typed value by walking a constant table of spellings, where
 * several spellings may share one value. Types, encodings and spaces have a table each, while byte
 * order is compared directly. No state is kept between calls, and an unknown word gives nullopt,
 * which the header reader turns into a problem text.
 */
#include "VLNrrdFields.h"

#include <cctype>
#include <utility>

namespace {

bool sameWord(std::string_view a, std::string_view b)
{
    // Equal lengths let one index serve both views, and keep "int" from matching the start of
    // "int16".
    if (a.size() != b.size())
        return false;
    // std::tolower is undefined for negative values other than EOF, which bytes above 0x7F become
    // where char is signed, hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// N is deduced from the table, so a new row needs no other change.
template <typename Value, size_t N>
std::optional<Value> lookUp(const std::pair<std::string_view, Value> (&table)[N], std::string_view name)
{
    for (const auto &[word, value] : table)
        if (sameWord(word, name))
            return value;
    return std::nullopt;
}

using T = VLSampleType;

// Inner blanks count: "unsigned short" with two blanks between its words finds no row.
const std::pair<std::string_view, VLSampleType> typeNames[] = {
    {"signed char", T::int8},       {"int8", T::int8},
    {"int8_t", T::int8},            {"uchar", T::uint8},
    {"unsigned char", T::uint8},    {"uint8", T::uint8},
    {"uint8_t", T::uint8},          {"short", T::int16},
    {"short int", T::int16},        {"signed short", T::int16},
    {"signed short int", T::int16}, {"int16", T::int16},
    {"int16_t", T::int16},          {"ushort", T::uint16},
    {"unsigned short", T::uint16},  {"unsigned short int", T::uint16},
    {"uint16", T::uint16},          {"uint16_t", T::uint16},
    {"int", T::int32},              {"signed int", T::int32},
    {"int32", T::int32},            {"int32_t", T::int32},
    {"uint", T::uint32},            {"unsigned int", T::uint32},
    {"uint32", T::uint32},          {"uint32_t", T::uint32},
    {"float", T::float32},          {"double", T::float64},
};

using E = VLNrrdEncoding;

const std::pair<std::string_view, VLNrrdEncoding> encodingNames[] = {
    {"raw", E::raw},     {"gzip", E::gzip},   {"gz", E::gzip}, {"bzip2", E::bzip2}, {"bz2", E::bzip2},
    {"ascii", E::ascii}, {"text", E::ascii}, {"txt", E::ascii}, {"hex", E::hex},
};

using S = VLNrrdSpace;

// The header reader sets rasSpace for S::ras alone, so S::asGiven and S::lps leave the same
// record.
const std::pair<std::string_view, VLNrrdSpace> spaceNames[] = {
    {"LPS", S::lps},          {"left-posterior-superior", S::lps}, {"RAS", S::ras},
    {"right-anterior-superior", S::ras}, {"scanner-xyz", S::asGiven},  {"3D-right-handed", S::asGiven},
};

} // namespace

std::optional<VLSampleType> VLNrrdFields::sampleType(std::string_view name) { return lookUp(typeNames, name); }

std::optional<VLNrrdEncoding> VLNrrdFields::encoding(std::string_view name) { return lookUp(encodingNames, name); }

std::optional<VLNrrdSpace> VLNrrdFields::space(std::string_view name) { return lookUp(spaceNames, name); }

// "little" gives an optional holding false, so callers must test for presence before reading the
// value.
std::optional<bool> VLNrrdFields::bigEndian(std::string_view name)
{
    if (sameWord(name, "big"))
        return true;
    if (sameWord(name, "little"))
        return false;
    return std::nullopt;
}
