#pragma once

#include <cstddef>
#include <string>

// Lower-case hexadecimal SHA-256 of a block of bytes.
std::string vlSha256Hex(const void *bytes, size_t size);
