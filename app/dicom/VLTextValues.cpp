/*
 * Checks UTF-8 and converts the leading part of header text to numbers with std::from_chars, which
 * ignores the locale. A small scanner first measures how much of the text is a number, and only
 * that part is converted. The float reader and the pixel spacing parser both build on the double
 * reader, so they share its rule that text without a leading number gives 0.
 */
#include "VLTextValues.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace VLTextValues {

// The lead byte tells how many continuation bytes follow, and each adds six bits: E2 82 AC goes
// from 2 to 0x82 to 0x20AC. Empty text is valid.
bool isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        size_t extra;
        uint32_t codePoint;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = c & 0x07;
        } else {
            // A continuation byte (80 to BF) in lead position, or F8 and above.
            return false;
        }
        // Keeps the loop below from reading past the end: a final E2 82 has two bytes left but
        // needs three.
        if (static_cast<size_t>(end - p) <= extra)
            return false;
        for (size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        // Indexed by the number of continuation bytes, this rejects overlong forms: C0 80 decodes
        // to 0, below the 0x80 that two bytes must reach. Surrogates and values above 10FFFF fail
        // too.
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

namespace {

// Length of the decimal number at the start of text: [+-]digits[.digits][e[+-]digits],
// with at least one digit before the exponent. 0 when there is none.
size_t numberLength(std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++digits;
        }
    }
    // Catches a lone sign or point, while "5." and ".5" both pass.
    if (digits == 0)
        return 0;
    // The exponent counts only if a digit follows, so "12e" and "12e+" both have length 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

double leadingDouble(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    text.remove_prefix(start);
    const size_t length = numberLength(text);
    if (length == 0)
        return 0.0;
    std::string_view number = text.substr(0, length);
    bool negative = false;
    // from_chars does not accept a plus sign, so the sign is taken off here and applied at the
    // end.
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow and underflow.
        const size_t e = number.find_first_of("eE");
        const bool hugeExponent = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] != '-';
        // 1e400 becomes infinity and 1e-400 becomes 0.
        value = hugeExponent ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

float leadingFloat(std::string_view text) { return static_cast<float>(leadingDouble(text)); }

// "0.5\0.7" gives y = 0.5 and x = 0.7, because the row spacing is written first.
PixelSpacing parsePixelSpacing(std::string_view text)
{
    std::vector<std::string_view> runs;
    size_t i = 0;
    while (i < text.size()) {
        auto inRun = [&](size_t k) { return std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == '.'; };
        if (!inRun(i)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && inRun(i))
            ++i;
        runs.push_back(text.substr(start, i - start));
        // A third run already settles the result as 1 and 1, so the rest need not be read.
        if (runs.size() > 2)
            break;
    }
    if (runs.size() == 2)
        return {leadingFloat(runs[1]), leadingFloat(runs[0])};
    // Reads the whole text and not the run, so that a sign in front of the digits counts.
    if (runs.size() == 1)
        return {1.0f, leadingFloat(text)};
    return {1.0f, 1.0f};
}

} // namespace VLTextValues
