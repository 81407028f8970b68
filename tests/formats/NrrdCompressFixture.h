#pragma once

// gzip and bzip2 payloads for NRRD tests, made with zlib and libbz2 the way
// NRRD writers make them.

#include <string>

namespace NrrdCompressFixture {

// A gzip member (gzip header and trailer) of the bytes.
std::string gzip(const std::string &bytes);
// A bzip2 stream of the bytes.
std::string bzip2(const std::string &bytes);

} // namespace NrrdCompressFixture
