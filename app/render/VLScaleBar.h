#pragma once

// The scale bar in a pane's corner: the longest round length (1, 2 or 5 times
// a power of ten millimetres) that fits in the given share of the pane width.

#include <string>

struct VLScaleBar {
    double millimetres = 0.0;
    double pixels = 0.0;
    std::string label; // "50 mm", "0.5 mm", "10 cm" is never used

    static VLScaleBar forPane(double millimetresPerPixel, double paneWidthPixels, double share = 0.25);
};
