/*
 * Takes the frame limit from the environment on each call, with the default for text that is not
 * wholly a positive number in range.
 */
#include "VLFrameLimit.h"

#include <cerrno>
#include <cstdlib>

uint64_t VLFrameLimit::bytes()
{
    const char *setting = std::getenv("VLVIEW_MAX_FRAME_BYTES");
    // strtoull skips blanks and accepts a sign, wrapping "-1" to a huge value, so the first
    // character must be a digit.
    if (!setting || *setting < '0' || *setting > '9')
        return defaultBytes;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(setting, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0)
        return defaultBytes;
    return value;
}
