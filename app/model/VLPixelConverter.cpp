/*
 * Converts stored samples to the words and pixels the volume keeps. Grey samples are masked to
 * their stored bits and, if asked, rescaled; 8-bit samples are widened first and then take the
 * 16-bit route. That route picks the cheapest loop that gives the same result as rescale: a copy
 * or mask, an integer offset, a fused multiply-add without checks, or the checked loop. Results
 * are cut to their low 16 bits, so negative values are kept in two's complement.
 */
#include "VLPixelConverter.h"

#include "VLLog.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float int32Lowest = -2147483648.0f;  // exactly representable
constexpr float int32Beyond = 2147483648.0f;   // first value past INT32_MAX

// Only 10 and 12 stored bits are masked; with any other depth the whole word counts.
uint16_t maskFor(uint16_t bitsStored)
{
    if (bitsStored == 12)
        return 0x0FFF;
    if (bitsStored == 10)
        return 0x03FF;
    return 0xFFFF;
}

// Rescales words whose results are known to lie inside the int32 range, so the
// conversion needs no per-sample checks and vectorises. Built twice: once with
// hardware FMA for the CPUs that have it, once portable (std::fma in software
// gives the same single rounding, slowly).
template <bool Signed>
inline void rescaleInRange(const uint16_t *__restrict source, uint16_t *__restrict target, size_t count,
                           uint16_t mask, float slope, float intercept)
{
    for (size_t i = 0; i < count; ++i) {
        const uint16_t word = source[i] & mask;
        const float value = Signed ? static_cast<float>(static_cast<int16_t>(word)) : static_cast<float>(word);
        // The cast goes through int32_t because converting a negative float straight to an
        // unsigned type is undefined. A result of -1024 becomes the word 64512.
        target[i] = static_cast<uint16_t>(static_cast<int32_t>(std::fma(value, slope, intercept)));
    }
}

// May be called only after cpuHasFma has said yes; on a CPU without these instructions it would
// stop the process.
template <bool Signed>
__attribute__((target("avx2,fma"))) void rescaleInRangeFma(const uint16_t *__restrict source,
                                                            uint16_t *__restrict target, size_t count,
                                                            uint16_t mask, float slope, float intercept)
{
    rescaleInRange<Signed>(source, target, count, mask, slope, intercept);
}

template <bool Signed>
void rescaleInRangePortable(const uint16_t *__restrict source, uint16_t *__restrict target, size_t count,
                            uint16_t mask, float slope, float intercept)
{
    rescaleInRange<Signed>(source, target, count, mask, slope, intercept);
}

void maskWords(const uint16_t *__restrict source, uint16_t *__restrict target, size_t count, uint16_t mask)
{
    for (size_t i = 0; i < count; ++i)
        target[i] = source[i] & mask;
}

// With slope 1 and a whole-number intercept of moderate size, every sum is
// exact in single precision, so the fused multiply-add, the truncation and the
// cut to 16 bits reduce to adding the intercept modulo 2^16.
bool isPlainOffset(float slope, float intercept)
{
    // The limit is 2^23. Adding a sample of at most 65535 stays below 2^24, up to which a float
    // holds every whole number. A NaN intercept fails the comparison and is not treated as an
    // offset.
    return slope == 1.0f && std::fabs(intercept) <= 8388608.0f && std::trunc(intercept) == intercept;
}

void offsetWords(const uint16_t *__restrict source, uint16_t *__restrict target, size_t count, uint16_t mask,
                 uint16_t offset)
{
    // An intercept of -1024 arrives as 64512: sample 1000 gives 65512, which is -24 when read as
    // signed.
    for (size_t i = 0; i < count; ++i)
        target[i] = static_cast<uint16_t>((source[i] & mask) + offset);
}

bool cpuHasFma()
{
    static const bool hasFma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return hasFma;
}

int32_t interpret(uint16_t word, bool isSigned)
{
    return isSigned ? static_cast<int16_t>(word) : word;
}

// Whether every possible sample rescales into the int32 range. The rescale is
// monotonic in the sample, so the two extreme samples decide.
bool rescaleStaysInRange(uint16_t mask, bool isSigned, float slope, float intercept)
{
    // A 10- or 12-bit mask clears the top bit, so even signed samples then run from 0 to the mask.
    // Only the full mask lets negative ones through.
    const int32_t lowest = isSigned && mask == 0xFFFF ? -32768 : 0;
    const int32_t highest = isSigned && mask == 0xFFFF ? 32767 : mask;
    for (int32_t value : {lowest, highest}) {
        const float result = std::fma(static_cast<float>(value), slope, intercept);
        // Written as a negation so that NaN, which fails both comparisons, also counts as out of
        // range.
        if (!(result >= int32Lowest && result < int32Beyond))
            return false;
    }
    return true;
}

// The slow route, which clamps each sample through rescale and can write a trace line for it. The
// tracing flag is read once before the loop, so switching it on midway does not start traces for
// this image.
void rescaleChecked(const uint16_t *source, uint16_t *target, size_t count, uint16_t mask,
                    const VLGreyConversion &conversion)
{
    const bool trace = conversion.monochrome1 && !conversion.isSigned && vlTraceEnabled();
    for (size_t i = 0; i < count; ++i) {
        const uint16_t word = source[i] & mask;
        const int32_t result =
            VLPixelConverter::rescale(interpret(word, conversion.isSigned), conversion.slope, conversion.intercept);
        if (trace)
            vlTrace("pix16: %d spix16: %d unsigned16 MONOCHROME1 case", word, result);
        target[i] = static_cast<uint16_t>(result);
    }
}

} // namespace

int32_t VLPixelConverter::rescale(int32_t value, float slope, float intercept)
{
    const float result = std::fma(static_cast<float>(value), slope, intercept);
    // Has to come first: NaN would pass both range checks below and reach the cast, where its
    // result is undefined.
    if (std::isnan(result))
        return 0;
    if (result < int32Lowest)
        return std::numeric_limits<int32_t>::min();
    // Slope 1000000 and sample 4095 give about 4.1 billion, which is clamped to INT32_MAX; the
    // caller's cut to 16 bits then leaves 65535.
    if (result >= int32Beyond)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(result);
}

void VLPixelConverter::convertGrey16(const uint16_t *source, uint16_t *target, size_t count,
                                     const VLGreyConversion &conversion)
{
    const uint16_t mask = maskFor(conversion.bitsStored);
    if (!conversion.rescaling) {
        // Without rescaling the masked word is the result whatever its sign.
        if (mask == 0xFFFF)
            std::memcpy(target, source, count * sizeof(uint16_t));
        else
            maskWords(source, target, count, mask);
        return;
    }
    const bool trace = conversion.monochrome1 && !conversion.isSigned && vlTraceEnabled();
    // The fast loops neither clamp nor trace, so either need leads to the checked loop. This test
    // must stay ahead of them, since their casts rely on results inside the int32 range.
    if (trace || !rescaleStaysInRange(mask, conversion.isSigned, conversion.slope, conversion.intercept)) {
        rescaleChecked(source, target, count, mask, conversion);
        return;
    }
    const bool isSigned = conversion.isSigned;
    const float slope = conversion.slope;
    const float intercept = conversion.intercept;
    if (isPlainOffset(slope, intercept)) {
        // Through int32_t first, as the intercept may be negative.
        offsetWords(source, target, count, mask, static_cast<uint16_t>(static_cast<int32_t>(intercept)));
        return;
    }
    if (cpuHasFma()) {
        if (isSigned)
            rescaleInRangeFma<true>(source, target, count, mask, slope, intercept);
        else
            rescaleInRangeFma<false>(source, target, count, mask, slope, intercept);
    } else {
        if (isSigned)
            rescaleInRangePortable<true>(source, target, count, mask, slope, intercept);
        else
            rescaleInRangePortable<false>(source, target, count, mask, slope, intercept);
    }
}

void VLPixelConverter::convertGrey8(const uint8_t *source, uint16_t *target, size_t count,
                                    const VLGreyConversion &conversion)
{
    // Signed bytes are sign-extended, so 0xFF becomes 0xFFFF, or -1, and not 255. With 8 bits
    // stored the mask is 0xFFFF and keeps that sign.
    std::vector<uint16_t> widened(count);
    for (size_t i = 0; i < count; ++i)
        widened[i] = conversion.isSigned ? static_cast<uint16_t>(static_cast<int8_t>(source[i])) : source[i];
    convertGrey16(widened.data(), target, count, conversion);
}

void VLPixelConverter::convertRGB(const uint8_t *source, uint8_t *target, size_t pixelCount)
{
    // Swaps red and blue and adds an opaque fourth byte: the source bytes 10, 20, 30 become 30,
    // 20, 10, 255. The target needs four bytes for each pixel.
    for (size_t p = 0; p < pixelCount; ++p) {
        target[4 * p] = source[3 * p + 2];
        target[4 * p + 1] = source[3 * p + 1];
        target[4 * p + 2] = source[3 * p];
        target[4 * p + 3] = 255;
    }
}
