#include "VLHugePages.h"

#include <cstdint>
#include <sys/mman.h>

void VLHugePages::advise(void *bytes, size_t size)
{
    constexpr uintptr_t hugePage = uintptr_t{1} << 21;
    if (size < 2 * hugePage)
        return;
    // Only whole huge pages inside the buffer can be advised.
    const auto start = (reinterpret_cast<uintptr_t>(bytes) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(hugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}
