/*
 * Parses an SV10 header into a map from element name to item texts, and reads numbers from it on
 * request. parse checks the opening and then calls readElement per element, which calls readItem
 * per item; all of them advance one shared Cursor, so the reading order must follow the layout
 * exactly. A failure at any depth stores its reason and makes parse return nullopt, dropping what
 * was gathered so far.
 */
#include "VLCsaHeader.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t nameBytes = 64;
// Name, VM, VR, syngodt, item count and the unused word.
constexpr size_t elementHeaderBytes = nameBytes + 5 * 4;
constexpr size_t itemHeaderBytes = 4 * 4;

// Walks the bytes front to back; every read first checks what is left.
class Cursor {
public:
    // Only borrows the bytes, which must outlive the cursor.
    Cursor(const uint8_t *bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Cannot wrap around, because at_ moves only after a check against this value and so never
    // passes size_.
    size_t left() const { return size_ - at_; }

    bool skip(size_t count)
    {
        if (count > left())
            return false;
        at_ += count;
        return true;
    }

    bool int32(int32_t &value)
    {
        if (left() < 4)
            return false;
        const uint8_t *p = bytes_ + at_;
        // Put together byte by byte, so the result depends neither on the host's byte order nor on
        // the alignment of the position.
        value = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        at_ += 4;
        return true;
    }

    // count bytes as text, cut at the first NUL.
    bool text(size_t count, std::string &value)
    {
        if (count > left())
            return false;
        const char *start = reinterpret_cast<const char *>(bytes_ + at_);
        const void *nul = std::memchr(start, '\0', count);
        value.assign(start, nul ? static_cast<const char *>(nul) - start : count);
        // Moves over the whole field even when the text ended at an earlier NUL, which keeps the
        // next read in step.
        at_ += count;
        return true;
    }

private:
    const uint8_t *bytes_;
    size_t size_;
    size_t at_ = 0;
};

// Strips blanks and tabs at both ends; a value made only of them becomes empty.
std::string trimmed(const std::string &value)
{
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

bool fail(std::string *failure, const std::string &reason)
{
    if (failure)
        *failure = reason;
    return false;
}

// One item: its four length words, then the value and its padding. The last
// item of the header may end without padding.
bool readItem(Cursor &cursor, std::string &value, std::string *failure)
{
    // All four words are consumed although only the second is used, because the value starts right
    // after them.
    int32_t words[4] = {};
    for (int32_t &word : words)
        if (!cursor.int32(word))
            return fail(failure, "an item header runs past the end");
    const int32_t length = words[1];
    // The sign is tested first: cast to size_t, a negative length would become a huge number.
    if (length < 0 || static_cast<size_t>(length) > cursor.left())
        return fail(failure, "an item of " + std::to_string(length) + " bytes runs past the end");
    std::string raw;
    cursor.text(static_cast<size_t>(length), raw);
    value = trimmed(raw);
    // Bytes up to the next multiple of four: a length of 6 gives 2, and 8 gives 0 thanks to the
    // outer remainder.
    const size_t padding = (4 - static_cast<size_t>(length) % 4) % 4;
    cursor.skip(std::min(padding, cursor.left()));
    return true;
}

bool readElement(Cursor &cursor, std::string &name, std::vector<std::string> &items, std::string *failure)
{
    // This one check covers the 84 bytes of fixed fields, which is why the results of the reads
    // below are not tested.
    if (cursor.left() < elementHeaderBytes)
        return fail(failure, "an element header runs past the end");
    int32_t vm = 0, syngodt = 0, count = 0, unused = 0;
    std::string vr;
    cursor.text(nameBytes, name);
    cursor.int32(vm);
    cursor.text(4, vr);
    cursor.int32(syngodt);
    cursor.int32(count);
    cursor.int32(unused);
    // Each item takes at least its header: a count beyond that cannot be met.
    if (count < 0 || static_cast<size_t>(count) > cursor.left() / itemHeaderBytes)
        return fail(failure, "element " + name + " claims " + std::to_string(count) + " items");
    // Sized only after the count was held against the bytes left, so a false count cannot cause a
    // large allocation. With 100 bytes left, at most 6 items pass.
    items.resize(static_cast<size_t>(count));
    for (std::string &item : items)
        if (!readItem(cursor, item, failure))
            return false;
    return true;
}

} // namespace

std::optional<VLCsaHeader> VLCsaHeader::parse(const uint8_t *bytes, size_t size, std::string *failure)
{
    Cursor cursor(bytes, size);
    std::string magic;
    int32_t count = 0, unused = 0;
    // The conditions run left to right and consume the 16 opening bytes in order: magic, 4 skipped
    // bytes, element count, unused word.
    if (!cursor.text(4, magic) || magic != "SV10" || !cursor.skip(4) || !cursor.int32(count) || !cursor.int32(unused)) {
        fail(failure, "no SV10 header");
        return std::nullopt;
    }
    // An element takes at least its 84-byte header, which bounds the loop by the size of the
    // input.
    if (count < 0 || static_cast<size_t>(count) > cursor.left() / elementHeaderBytes) {
        fail(failure, "it claims " + std::to_string(count) + " elements in " + std::to_string(size) + " bytes");
        return std::nullopt;
    }
    VLCsaHeader header;
    for (int32_t element = 0; element < count; ++element) {
        std::string name;
        std::vector<std::string> items;
        if (!readElement(cursor, name, items, failure))
            return std::nullopt;
        // A repeated name keeps its first values, as the header is read front to back.
        header.elements_.emplace(std::move(name), std::move(items));
    }
    return header;
}

const std::vector<std::string> *VLCsaHeader::values(std::string_view name) const
{
    // The map's transparent comparator lets the string_view be looked up without building a
    // string. The pointer returned refers into this header and is valid only while it lives.
    const auto found = elements_.find(name);
    return found == elements_.end() ? nullptr : &found->second;
}

std::optional<std::array<double, 3>> VLCsaHeader::vector(std::string_view name) const
{
    const std::vector<std::string> *items = values(name);
    if (!items || items->size() < 3)
        return std::nullopt;
    std::array<double, 3> result{};
    for (size_t i = 0; i < 3; ++i) {
        const std::string &text = (*items)[i];
        // from_chars, unlike strtod, ignores the process's locale (a decimal comma).
        const char *first = text.data();
        // from_chars does not accept a leading plus sign, so it is stepped over here.
        if (!text.empty() && text.front() == '+')
            ++first;
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), result[i]);
        // The whole text must be a number: "1.5mm" stops before its end and is refused, as is an
        // empty item. from_chars also accepts "inf" and "nan", hence the finite test.
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(result[i]))
            return std::nullopt;
    }
    return result;
}
