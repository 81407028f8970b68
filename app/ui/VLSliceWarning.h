#pragma once

// The short line a view's overlay keeps while its slices are unevenly spaced
// or tilted ("gaps 1.1–7.0 mm", "tilt 18.5°"): the status bar's sentence says
// it once, but a reader who missed it must still see that the volume is not a
// plain stack. Empty for a stack of even, straight slices.

#include <QString>

struct VLOpenedVolume;

class VLSliceWarning {
public:
    static QString forVolume(const VLOpenedVolume &opened);
};
