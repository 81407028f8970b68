#pragma once

// The transfer syntaxes we accept instances in, the compressed ones we decode
// first so an archive sends what it stores rather than transcoding it.

#include <span>

class VLDimseSyntaxes {
public:
    static std::span<const char *const> received();
};
