#pragma once

// Reads what tells the images at one position apart, and what kind of image
// each is: Image Type, an enhanced frame's Frame Type, its dimension indices
// (Frame Content), Temporal Position Identifier, trigger delay, echo, the
// diffusion b-value and gradient, Acquisition Number and the acquisition and
// content times. Enhanced objects keep most of these in functional groups per
// frame; older objects at the top level, and some scanners only in their
// private groups, of which only the publicly documented forms are read:
// Siemens' b-value and gradient under "SIEMENS MR HEADER", GE's b-value under
// "GEMS_PARM_01" (its first value, less the 1e9 some versions add).
//
// A value that is absent, malformed or not finite stays empty: grouping then
// falls back to the next dimension, never to guessing.

#include "VLHeaderRecord.h"

#include <optional>
#include <string>

class DcmItem;

class VLDimensionValues {
public:
    // The file's own values; for an enhanced object, frame 0's groups fill
    // what the top level lacks (a one-frame object is never expanded).
    static void readFile(DcmItem &dataset, VLHeaderRecord &record);
    // One frame's values from its functional groups; what the groups lack
    // keeps the file's value.
    static void readFrame(DcmItem &dataset, uint32_t frame, VLHeaderRecord &record);

    // Seconds of the day from a DICOM time (HHMMSS.FFFFFF, or the older
    // HH:MM:SS form); nothing when malformed.
    static std::optional<double> secondsOfDay(const std::string &time);
    // Likewise from the time part of a date-time (YYYYMMDDHHMMSS.FFFFFF&ZZXX).
    static std::optional<double> secondsOfDateTime(const std::string &dateTime);

private:
    static void readVendorDiffusion(DcmItem &dataset, VLHeaderRecord &record);
};
