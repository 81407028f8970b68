#ifndef KESTRELCODEC_DJLOGGER_H
#define KESTRELCODEC_DJLOGGER_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/oflog/oflog.h"

/// logger of the JPEG 2000 codec, named "kestrel"
extern OFLogger j2kCodecLogger;

#define KESTREL_DEBUG(msg) OFLOG_DEBUG(j2kCodecLogger, msg)

#endif
