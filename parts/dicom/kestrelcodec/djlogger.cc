#include "dcmtk/config/osconfig.h"
#include "kestrelcodec/djlogger.h"

// Created during static initialisation, like DCMTK's own module loggers, so
// the codec can log from the first decode on without any set-up call.
OFLogger j2kCodecLogger = OFLog::getLogger("kestrel");
