#pragma once

// From a chosen path (a file, a folder or a DICOMDIR) to its stacks, ordered
// in space, without reading any pixel: find the files, scan their headers,
// group them and order each stack. The stacks come in the order a browser
// lists them.

#include "VLStack.h"

#include <filesystem>
#include <optional>
#include <vector>

class VLSeriesScan {
public:
    static std::vector<VLStack> scan(const std::filesystem::path &chosen);

    // The stack opened first: the most slices, then the lowest Series Number
    // (a series without one comes after those with one), then UID order.
    // Nothing for an empty list.
    static std::optional<size_t> preferredStack(const std::vector<VLStack> &stacks);
};
