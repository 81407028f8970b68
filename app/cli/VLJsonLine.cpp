/*
 * Builds a JSON object by appending to body_, which starts as an opening brace and is never closed
 * in place. text() returns a copy with the closing brace added, so a line can be read and still be
 * extended. The add functions put the comma and key in through addKey(), append the value and
 * return the line for chaining. Duplicate keys are not detected.
 */
#include "VLJsonLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

void VLJsonLine::addKey(std::string_view key)
{
    // A length of 1 is the lone opening brace, so the first key gets no comma before it.
    if (body_.size() > 1)
        body_ += ',';
    addString(key);
    body_ += ':';
}

void VLJsonLine::addString(std::string_view text)
{
    body_ += '"';
    for (const char c : text) {
        switch (c) {
        case '"': body_ += "\\\""; break;
        case '\\': body_ += "\\\\"; break;
        case '\n': body_ += "\\n"; break;
        case '\r': body_ += "\\r"; break;
        case '\t': body_ += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                body_ += escaped;
            } else {
                body_ += c;
            }
        }
    }
    body_ += '"';
}

VLJsonLine &VLJsonLine::add(std::string_view key, std::string_view text)
{
    addKey(key);
    addString(text);
    return *this;
}

VLJsonLine &VLJsonLine::add(std::string_view key, const std::optional<std::string> &text)
{
    return text ? add(key, std::string_view(*text)) : addNull(key);
}

VLJsonLine &VLJsonLine::add(std::string_view key, bool value)
{
    addKey(key);
    body_ += value ? "true" : "false";
    return *this;
}

VLJsonLine &VLJsonLine::add(std::string_view key, int64_t value)
{
    addKey(key);
    body_ += std::to_string(value);
    return *this;
}

VLJsonLine &VLJsonLine::add(std::string_view key, uint64_t value)
{
    addKey(key);
    body_ += std::to_string(value);
    return *this;
}

// JSON has no NaN or infinity, so those become null. Number stays float for floats: widened to
// double first, 0.7f would print as 0.699999988079071.
template <typename Number>
VLJsonLine &VLJsonLine::addNumber(std::string_view key, Number value)
{
    if (!std::isfinite(value))
        return addNull(key);
    addKey(key);
    char number[32];
    const auto result = std::to_chars(number, number + sizeof number, value);
    body_.append(number, result.ptr);
    return *this;
}

VLJsonLine &VLJsonLine::add(std::string_view key, double value) { return addNumber(key, value); }

VLJsonLine &VLJsonLine::add(std::string_view key, float value) { return addNumber(key, value); }

VLJsonLine &VLJsonLine::addNull(std::string_view key)
{
    addKey(key);
    body_ += "null";
    return *this;
}

VLJsonLine &VLJsonLine::addNumbers(std::string_view key, std::span<const double> values)
{
    addKey(key);
    body_ += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            body_ += ',';
        // The null keeps the later numbers at their index: 1, NaN, 2 gives [1,null,2].
        if (!std::isfinite(values[i])) {
            body_ += "null";
            continue;
        }
        char number[32];
        const auto result = std::to_chars(number, number + sizeof number, values[i]);
        body_.append(number, result.ptr);
    }
    body_ += ']';
    return *this;
}

VLJsonLine &VLJsonLine::addObject(std::string_view key, const VLJsonLine &object)
{
    addKey(key);
    // text() is already a closed object, so it goes in without quotes or escaping.
    body_ += object.text();
    return *this;
}

VLJsonLine &VLJsonLine::addObjects(std::string_view key, std::span<const std::optional<VLJsonLine>> objects)
{
    addKey(key);
    body_ += '[';
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i > 0)
            body_ += ',';
        body_ += objects[i] ? objects[i]->text() : "null";
    }
    body_ += ']';
    return *this;
}
