#include "VLDcmtkSettings.h"

#include <dcmtk/dcmdata/dcvr.h>

#include <mutex>

void VLDcmtkSettings::apply()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Some tools rewrite every attribute they do not know as UN. Without
        // this the toolkit keeps such values as opaque bytes, and rescale,
        // spacing, window and instance number silently fall back to their
        // defaults; with it, a UN element of a known tag gets its dictionary VR.
        dcmEnableUnknownVRConversion.set(OFTrue);
    });
}
