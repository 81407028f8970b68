#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Builds one JSON object on one line, keys in the order they are added.
class VLJsonLine {
public:
    VLJsonLine &add(std::string_view key, std::string_view text);
    VLJsonLine &add(std::string_view key, const std::optional<std::string> &text);
    VLJsonLine &add(std::string_view key, const char *text) { return add(key, std::string_view(text)); }
    VLJsonLine &add(std::string_view key, const std::string &text) { return add(key, std::string_view(text)); }
    VLJsonLine &add(std::string_view key, bool value);
    VLJsonLine &add(std::string_view key, int64_t value);
    VLJsonLine &add(std::string_view key, uint64_t value);
    VLJsonLine &add(std::string_view key, int value) { return add(key, static_cast<int64_t>(value)); }
    VLJsonLine &add(std::string_view key, double value);
    // Floats are written in their shortest exact form (0.7f as 0.7).
    VLJsonLine &add(std::string_view key, float value);
    VLJsonLine &addNull(std::string_view key);
    // An array of numbers; non-finite ones are written as null.
    VLJsonLine &addNumbers(std::string_view key, std::span<const double> values);
    // A nested object, as another line's text() gives it.
    VLJsonLine &addObject(std::string_view key, const VLJsonLine &object);
    // An array of objects; nothing is written as null.
    VLJsonLine &addObjects(std::string_view key, std::span<const std::optional<VLJsonLine>> objects);

    std::string text() const { return body_ + "}"; }

private:
    void addKey(std::string_view key);
    void addString(std::string_view text);
    template <typename Number>
    VLJsonLine &addNumber(std::string_view key, Number value);

    std::string body_ = "{";
};
