/*
 * Checks a UID in one pass, closing a component at each dot and at the end of the text.
 */
#include "VLUid.h"

bool VLUid::isValid(std::string_view uid)
{
    if (uid.empty() || uid.size() > 64)
        return false;
    size_t componentStart = 0;
    // Runs one past the last character, so the final component is checked too: "1.2." fails there
    // with length 0.
    for (size_t i = 0; i <= uid.size(); ++i) {
        if (i == uid.size() || uid[i] == '.') {
            const size_t length = i - componentStart;
            if (length == 0 || (length > 1 && uid[componentStart] == '0'))
                return false;
            componentStart = i + 1;
        } else if (uid[i] < '0' || uid[i] > '9') {
            return false;
        }
    }
    return true;
}
