#pragma once

// Asks the kernel to back a large, freshly allocated buffer with huge pages
// before it is first written. A joined volume or a whole sample file is
// hundreds of megabytes; touching it page by page costs one fault per 4 KiB,
// which is most of the time of a load on a virtual machine. With huge pages
// it is one fault per 2 MiB. Only advice: where the kernel declines, nothing
// changes.

#include <cstddef>

class VLHugePages {
public:
    static void advise(void *bytes, size_t size);
};
