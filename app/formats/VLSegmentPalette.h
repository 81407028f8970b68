#pragma once

// The colours segments are drawn in. Objects that recommend a colour give it
// in CIELab (DICOM's scaled form: L 0..65535 for 0..100, a and b 0..65535
// for -128..127), turned here into sRGB; a segment without one takes the
// colour of its value from a fixed palette, so one label keeps one colour in
// every file and every session.

#include <array>
#include <cstdint>

class VLSegmentPalette {
public:
    using Rgb = std::array<uint8_t, 3>;

    // The palette's colour for a label value (1 and up; the palette repeats).
    static Rgb colour(uint32_t value);
    // A DICOM-scaled CIELab value (D65 white, as the tools that write them
    // use) in sRGB, clipped to the gamut.
    static Rgb fromDicomLab(uint16_t l, uint16_t a, uint16_t b);
};
