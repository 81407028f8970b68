#pragma once

// Reads a Siemens CSA header (the image or series header a Siemens MR file
// keeps in a private OB element under the creator "SIEMENS CSA HEADER"), in
// its publicly documented second layout:
//
//   "SV10", 4 unused bytes, uint32 element count, 4 unused bytes, then per
//   element: a 64-byte NUL-padded name, int32 VM, a 4-byte VR, int32 syngodt,
//   int32 item count, 4 unused bytes, then per item four int32 (the second is
//   the value's length) and the value, padded to a multiple of four bytes.
//
// All numbers are little endian. The bytes come from outside: every count and
// length is checked against what is left, nothing is read past the end, and
// an element that does not fit refuses the whole header (a half-read header
// is not trusted for geometry).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class VLCsaHeader {
public:
    // nullopt (with the reason) when the bytes are not a complete header of this layout.
    static std::optional<VLCsaHeader> parse(const uint8_t *bytes, size_t size, std::string *failure = nullptr);

    // The element's item values, up to their first NUL and without surrounding
    // blanks, empty items included; nullptr when the header has no such element.
    const std::vector<std::string> *values(std::string_view name) const;

    // The first three items of the element as finite numbers, or nullopt.
    std::optional<std::array<double, 3>> vector(std::string_view name) const;

    size_t elementCount() const { return elements_.size(); }

private:
    std::map<std::string, std::vector<std::string>, std::less<>> elements_;
};
