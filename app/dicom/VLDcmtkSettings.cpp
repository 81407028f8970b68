#include "VLDcmtkSettings.h"

#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/oflog/oflog.h>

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
        // A header scan reads each file up to its pixels on purpose, and the
        // toolkit's data set logger warns about that once per file. Only that
        // logger is quietened, to errors; the network, image and codec
        // loggers keep their levels.
        OFLog::getLogger("dcmtk.dcmdata").setLogLevel(OFLogger::ERROR_LOG_LEVEL);
    });
}
