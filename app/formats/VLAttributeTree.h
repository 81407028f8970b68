#pragma once

// A DICOM file's attributes as a tree for a browser: one node per attribute
// with its tag, keyword, VR and value as text, sequence items as children.
// Values are read as the toolkit renders them (multiple values joined by a
// backslash); binary values (OB, OW, UN, …, pixel data) show their length
// only, and are never read from the file. Long texts are shortened for the
// value column and kept whole for the hover text.

#include "VLResult.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class DcmItem;

struct VLAttributeNode {
    std::string tag;       // "(0008,0016)"; "Item 1" for a sequence item
    std::string keyword;   // "SOPClassUID"; empty for private and unknown tags
    std::string vr;        // "UI"; empty for an item
    std::string value;     // shortened to shortLength characters
    std::string fullValue; // the whole text
    std::vector<VLAttributeNode> children;

    // Whether the node's tag, keyword or value holds the text, ignoring case.
    bool matches(const std::string &needle) const;
};

class VLAttributeTree {
public:
    static constexpr size_t shortLength = 80;
    // Values longer than this are not read just to be shown.
    static constexpr unsigned long readLimit = 64 * 1024;

    // The file meta information and the data set, or why the file cannot be read.
    static VLResult<std::vector<VLAttributeNode>> read(const std::filesystem::path &path);
    static std::vector<VLAttributeNode> nodesOf(DcmItem &item);
};
