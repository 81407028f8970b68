// The multipart reader fuzzer: arbitrary bytes as a WADO-RS body, fed in
// chunks whose size the first byte picks, with a sink that checks the reader
// never hands on more bytes than it was fed.

#include "VLMultipartReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = size_t(data[0] % 32) + 1;
    ++data;
    --size;
    size_t handedOn = 0;
    VLMultipartReader::Sink sink;
    sink.beginPart = [](const VLMultipartReader::Headers &) { return true; };
    sink.partData = [&](const char *, size_t n) {
        handedOn += n;
        return true;
    };
    sink.endPart = [] { return true; };
    VLMultipartReader reader("b0undary", sink);
    for (size_t at = 0; at < size; at += chunk) {
        if (!reader.feed(reinterpret_cast<const char *>(data) + at, size - at < chunk ? size - at : chunk))
            break;
    }
    reader.finish();
    if (handedOn > size)
        std::abort();
    VLMultipartReader::boundaryFrom(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
