#pragma once

#include <cstddef>
#include <string>

// Lower-case hexadecimal SHA-256 of a block of bytes; empty should libcrypto
// fail (it does not for SHA-256 short of running out of memory).
std::string vlSha256Hex(const void *bytes, size_t size);
