#pragma once

// Converts stored samples of one frame into the slice record's pixel layout.
//
// Grey images: each stored word is masked by Bits Stored (12 and 10 only),
// read as unsigned or two's-complement, optionally rescaled with one fused
// multiply-add in single precision, truncated toward zero, and its low 16 bits
// kept. Colour images: red-green-blue samples, interleaved or in planes,
// become blue-green-red-alpha quadruples.

#include <cstddef>
#include <cstdint>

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
};
