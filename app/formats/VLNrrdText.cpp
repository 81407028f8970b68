/*
 * Parses numbers or hex digits from a payload and writes them as binary samples. Both decoders
 * pull single characters from a Cursor, which hides the block reads, and return an empty string on
 * success or a reason that tells the position of the trouble. For ascii, each word is parsed as a
 * double and storeAs picks the conversion to the sample type; hex puts bytes together without
 * knowing the type, so their order is left to the caller. Output written before a failure stays in
 * out and has to be discarded.
 */
#include "VLNrrdText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The input's bytes one at a time, read in blocks.
class Cursor {
public:
    Cursor(const VLNrrdInput &input, uint64_t offset) : input_(input), offset_(offset), block_(1u << 16) {}

    // The next byte, or -1 at the end.
    int next()
    {
        // At the end both counters are 0, so a further call tries to read again and gives -1 once
        // more.
        if (position_ == length_) {
            length_ = input_.readAt(offset_, block_.data(), block_.size());
            offset_ += length_;
            position_ = 0;
            if (length_ == 0)
                return -1;
        }
        // The block holds unsigned bytes, so a byte of 0xFF comes back as 255 and cannot be
        // mistaken for the -1 of the end.
        return block_[position_++];
    }

private:
    const VLNrrdInput &input_;
    uint64_t offset_;
    std::vector<uint8_t> block_;
    size_t length_ = 0;
    size_t position_ = 0;
};

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string shown(int c)
{
    char text[16];
    if (c >= 0x21 && c < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", c);
    return text;
}

template <typename T>
void store(double value, uint8_t *out, uint64_t i)
{
    T sample;
    if constexpr (std::is_integral_v<T>) {
        const double low = double(std::numeric_limits<T>::lowest());
        const double high = double(std::numeric_limits<T>::max());
        // Rounds first and then clamps: for uint8, 300 becomes 255 and -4 becomes 0. A double
        // holds the limits of all the integer types used here exactly. NaN would pass through the
        // clamp and has no integer value, so ascii refuses it beforehand.
        sample = T(std::clamp(std::nearbyint(value), low, high));
    } else {
        sample = T(value);
    }
    // out is a plain byte buffer, so the sample is copied in rather than written through a cast
    // pointer.
    std::memcpy(out + i * sizeof(T), &sample, sizeof(T));
}

void storeAs(VLSampleType type, double value, uint8_t *out, uint64_t i)
{
    switch (type) {
    case VLSampleType::int8: return store<int8_t>(value, out, i);
    case VLSampleType::uint8: return store<uint8_t>(value, out, i);
    case VLSampleType::int16: return store<int16_t>(value, out, i);
    case VLSampleType::uint16: return store<uint16_t>(value, out, i);
    case VLSampleType::int32: return store<int32_t>(value, out, i);
    case VLSampleType::uint32: return store<uint32_t>(value, out, i);
    case VLSampleType::float32: return store<float>(value, out, i);
    case VLSampleType::float64: return store<double>(value, out, i);
    }
}

bool isInteger(VLSampleType type) { return type != VLSampleType::float32 && type != VLSampleType::float64; }

// The next number's characters, or an empty word at the end; numbers longer
// than any a writer prints are refused rather than collected without bound.
std::string nextWord(Cursor &cursor, bool &tooLong)
{
    constexpr size_t longest = 64;
    std::string word;
    int c = cursor.next();
    // A run of separators counts as one, so "1,,2" holds two values, not three. The end, -1, is no
    // space and ends the loop.
    while (isSpace(c) || c == ',')
        c = cursor.next();
    while (c >= 0 && !isSpace(c) && c != ',') {
        // A word of exactly 64 characters is accepted; it takes a 65th to set tooLong.
        if (word.size() == longest) {
            tooLong = true;
            return word;
        }
        word.push_back(char(c));
        c = cursor.next();
    }
    return word;
}

} // namespace

std::string VLNrrdText::ascii(const VLNrrdInput &input, uint64_t start, VLSampleType type, uint8_t *out,
                              uint64_t count)
{
    Cursor cursor(input, start);
    for (uint64_t i = 0; i < count; ++i) {
        bool tooLong = false;
        const std::string word = nextWord(cursor, tooLong);
        if (tooLong)
            return "the ascii data holds a value longer than 64 characters (\"" + word + "...\")";
        if (word.empty())
            return "the ascii data holds " + std::to_string(i) + " values, " + std::to_string(count) + " are needed";
        double value = 0;
        // Parsing has to use up the whole word, which is why end is compared below: "12abc" stops
        // after 12 and is refused instead of being read as 12.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error == std::errc::result_out_of_range && isInteger(type))
            value = word[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        else if (error != std::errc() || end != word.data() + word.size() || (isInteger(type) && std::isnan(value)))
            return "the ascii data holds \"" + word + "\" where value " + std::to_string(i + 1) +
                   " should be, not a number of its type";
        storeAs(type, value, out, i);
    }
    return "";
}

std::string VLNrrdText::hex(const VLNrrdInput &input, uint64_t start, uint8_t *out, uint64_t count)
{
    Cursor cursor(input, start);
    for (uint64_t i = 0; i < 2 * count; ++i) {
        int c = cursor.next();
        // White space is skipped before every digit, so the two digits of one byte may even stand
        // on different lines.
        while (isSpace(c))
            c = cursor.next();
        // i counts digits, so i / 2 is the number of complete bytes: input ending after 5 digits
        // is reported as 2 bytes.
        if (c < 0)
            return "the hex data ends after " + std::to_string(i / 2) + " bytes, " + std::to_string(count) +
                   " are needed";
        const int digit = hexValue(c);
        if (digit < 0)
            return "the hex data holds " + shown(c) + " where digit " + std::to_string(i + 1) +
                   " should be, not a hex digit";
        // The high digit comes first and overwrites the byte, the low one is added to it: "4F"
        // gives 0x40, then 0x4F. out therefore needs no clearing beforehand.
        if (i % 2 == 0)
            out[i / 2] = uint8_t(digit << 4);
        else
            out[i / 2] |= uint8_t(digit);
    }
    return "";
}
