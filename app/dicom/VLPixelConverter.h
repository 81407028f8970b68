#pragma once

// Converts stored samples of one frame into the slice record's pixel layout.
//
// Grey images: each stored word is masked by Bits Stored (12 and 10 only),
// read as unsigned or two's-complement, optionally rescaled with one fused
// multiply-add in single precision, truncated toward zero, and its low 16 bits
// kept. Colour images: red-green-blue samples, interleaved or in planes,
// become blue-green-red-alpha quadruples.
//
// Values that 16-bit integers cannot hold (past their range, or fractional)
// are not converted that way: their stored words are kept, their span found,
// and they are rewritten through a linear value map once the span of every
// slice that shares the map is known.

#include "VLValueMap.h"

#include <cstddef>
#include <cstdint>

// The lowest and highest of a run of samples, in the units they are read in.
struct VLSampleSpan {
    double lowest = 0.0;
    double highest = 0.0;
};

struct VLGreyConversion {
    uint16_t bitsStored = 16;
    bool isSigned = false;
    bool rescaling = false;
    float slope = 1.0f;
    float intercept = 0.0f;
    // Writes the per-pixel MONOCHROME1 diagnostic at the trace level (unsigned, rescaled data only).
    bool monochrome1 = false;
};

class VLPixelConverter {
public:
    // source and target are either the same buffer (converted in place) or do not overlap.
    static void convertGrey16(const uint16_t *source, uint16_t *target, size_t count, const VLGreyConversion &conversion);
    // 8-bit samples are widened to 16-bit words first (sign-extended for signed data).
    static void convertGrey8(const uint8_t *source, uint16_t *target, size_t count, const VLGreyConversion &conversion);
    static void convertRGB(const uint8_t *source, uint8_t *target, size_t pixelCount);
    // The same from a red, a green and a blue plane of pixelCount bytes each,
    // one after the other (Planar Configuration 1).
    static void convertRGBPlanes(const uint8_t *source, uint8_t *target, size_t pixelCount);

    // The rescaled value of one masked, interpreted sample: 32-bit result of
    // value * slope + intercept, saturated to the int32 range, 0 for NaN.
    static int32_t rescale(int32_t value, float slope, float intercept);

    // The lowest and highest word of a run, read as signed or unsigned; 0 to 0 for none.
    static VLSampleSpan span(const uint16_t *words, size_t count, bool isSigned);
    // The span of values slope × word + intercept for a span of words (the
    // rescale is monotonic, so the ends decide).
    static VLSampleSpan rescaledSpan(VLSampleSpan words, double slope, double intercept);
    // Whether every value of the span is one signed 16-bit integer sample.
    static bool fitsSamples(VLSampleSpan values);
    // The map for a span of values whose step is the finest 16 bits allow:
    // whole values that span at most 65536 are only shifted (step 1, every
    // value exact); any others are spread over the whole signed 16-bit range.
    static VLValueMap spanningMap(VLSampleSpan values, bool whole);
    // Rewrites words in place as samples of map: each word, read as signed
    // or unsigned, is rescaled in double precision (slope × word + intercept),
    // taken into the map's units and rounded to the nearest sample (halves
    // up), clamped to the 16-bit range.
    static void remap(uint16_t *words, size_t count, bool isSigned, double slope, double intercept,
                      const VLValueMap &map);
};
