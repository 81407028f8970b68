// Feeds arbitrary bytes, as the value of a Siemens CSA image header, through
// the CSA reader. A header it accepts cannot hold more elements than the
// bytes have room for, nor an item longer than the bytes, and its slice
// normal, when it has one, is finite.

#include "VLCsaHeader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<VLCsaHeader> header = VLCsaHeader::parse(data, size);
    if (!header)
        return 0;
    // 16 bytes before the first element, 84 of header each.
    if (header->elementCount() > size / 84)
        std::abort();
    if (const std::vector<std::string> *items = header->values("SliceNormalVector"))
        for (const std::string &item : *items)
            if (item.size() > size)
                std::abort();
    if (const auto normal = header->vector("SliceNormalVector"))
        for (const double value : *normal)
            if (!std::isfinite(value))
                std::abort();
    return 0;
}
