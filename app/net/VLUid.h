#pragma once

// DICOM unique identifiers as they may name a folder or a file: only what the
// UID grammar allows (digits and dots, at most 64 characters, no empty
// component, no leading zero in a component of more than one digit). Anything
// else, "/" and ".." included, is refused before it reaches a path.

#include <string_view>

class VLUid {
public:
    static bool isValid(std::string_view uid);
};
