#pragma once

// What the viewer calls the volumes of a stack that holds several: the
// volume slider's label ("Phase 7/12 · 240 ms", "Echo 2/2 · 9.2 ms",
// "b 1000 · 5/30", "Volume 12/120 · 26.4 s", "Volume 3/10"), the series
// browser's count ("12 phases", "2 echoes", "30 directions", "120 volumes")
// and the short image type that tells a series' stacks apart.

#include "VLStack.h"

#include <QString>

#include <optional>

class VLVolumeNames {
public:
    // The label of volume index (from 0) of the stack.
    static QString label(const VLStack &stack, size_t index);
    // The number of volumes with their name; empty for a stack of one volume.
    static QString count(const VLStack &stack);
    // The value of Image Type that names the kind of picture: the third
    // (P, M, MAG, PHASE, R, I, ADC, FA ...), since the first two only say
    // ORIGINAL or DERIVED and PRIMARY or SECONDARY, which rarely tell stacks
    // of one series apart; the last value when there are fewer than three.
    // Nothing without an Image Type.
    static std::optional<QString> imageTypeMark(const VLStack &stack);
    // A number as the labels show it: at most one decimal, none when whole.
    static QString number(double value);
};
