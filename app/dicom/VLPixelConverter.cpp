#include "VLPixelConverter.h"

#include "VLLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float int32Lowest = -2147483648.0f;  // exactly representable
constexpr float int32Beyond = 2147483648.0f;   // first value past INT32_MAX

uint16_t maskFor(uint16_t bitsStored)
{
    if (bitsStored == 12)
        return 0x0FFF;
    if (bitsStored == 10)
        return 0x03FF;
    return 0xFFFF;
}

// The per-sample operations. Each loop runs either between two separate
// buffers or over one buffer in place (the slice reader reads the stored words
// straight into the record's buffer and converts them there); both forms
// vectorise, which one loop with possibly aliasing pointers would not.
template <typename Operation>
inline void runSeparate(const uint16_t *__restrict source, uint16_t *__restrict target, size_t count, Operation operation)
{
    for (size_t i = 0; i < count; ++i)
        target[i] = operation(source[i]);
}

template <typename Operation>
inline void runInPlace(uint16_t *words, size_t count, Operation operation)
{
    for (size_t i = 0; i < count; ++i)
        words[i] = operation(words[i]);
}

template <typename Operation>
inline void run(const uint16_t *source, uint16_t *target, size_t count, Operation operation)
{
    if (source == target)
        runInPlace(target, count, operation);
    else
        runSeparate(source, target, count, operation);
}

struct Mask {
    uint16_t mask;
    uint16_t operator()(uint16_t word) const { return word & mask; }
};

// With slope 1 and a whole-number intercept of moderate size, every sum is
// exact in single precision, so the fused multiply-add, the truncation and the
// cut to 16 bits reduce to adding the intercept modulo 2^16.
struct Offset {
    uint16_t mask;
    uint16_t offset;
    uint16_t operator()(uint16_t word) const { return static_cast<uint16_t>((word & mask) + offset); }
};

bool isPlainOffset(float slope, float intercept)
{
    return slope == 1.0f && std::fabs(intercept) <= 8388608.0f && std::trunc(intercept) == intercept;
}

// Rescales a word whose result is known to lie inside the int32 range, so the
// conversion needs no checks and vectorises.
template <bool Signed>
struct Rescale {
    uint16_t mask;
    float slope;
    float intercept;
    uint16_t operator()(uint16_t word) const
    {
        const uint16_t masked = word & mask;
        const float value = Signed ? static_cast<float>(static_cast<int16_t>(masked)) : static_cast<float>(masked);
        return static_cast<uint16_t>(static_cast<int32_t>(std::fma(value, slope, intercept)));
    }
};

// On x86 the rescale loop is built twice, with AVX2 and hardware FMA for the
// processors that have them and portable for the rest (std::fma in software
// gives the same single rounding, slowly), and chosen at run time. Other
// processors build the portable loop only; ARM64 has fused multiply-add in its
// base instruction set, so there it is fast as it stands. Defining
// VLVIEW_PORTABLE_PIXELS builds the portable form on x86 too, so that it is
// compiled and tested on this machine.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VLVIEW_PORTABLE_PIXELS)
#define VL_PIXELS_X86_DISPATCH 1
#else
#define VL_PIXELS_X86_DISPATCH 0
#endif

template <bool Signed>
void rescaleInRangePortable(const uint16_t *source, uint16_t *target, size_t count, Rescale<Signed> rescale)
{
    run(source, target, count, rescale);
}

#if VL_PIXELS_X86_DISPATCH
template <bool Signed>
__attribute__((target("avx2,fma"))) void rescaleInRangeFma(const uint16_t *source, uint16_t *target, size_t count,
                                                            Rescale<Signed> rescale)
{
    run(source, target, count, rescale);
}

bool cpuHasFma()
{
    static const bool hasFma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return hasFma;
}

template <bool Signed>
void rescaleInRange(const uint16_t *source, uint16_t *target, size_t count, Rescale<Signed> rescale)
{
    if (cpuHasFma())
        rescaleInRangeFma(source, target, count, rescale);
    else
        rescaleInRangePortable(source, target, count, rescale);
}
#else
template <bool Signed>
void rescaleInRange(const uint16_t *source, uint16_t *target, size_t count, Rescale<Signed> rescale)
{
    rescaleInRangePortable(source, target, count, rescale);
}
#endif

int32_t interpret(uint16_t word, bool isSigned)
{
    return isSigned ? static_cast<int16_t>(word) : word;
}

// Whether every possible sample rescales into the int32 range. The rescale is
// monotonic in the sample, so the two extreme samples decide.
bool rescaleStaysInRange(uint16_t mask, bool isSigned, float slope, float intercept)
{
    const int32_t lowest = isSigned && mask == 0xFFFF ? -32768 : 0;
    const int32_t highest = isSigned && mask == 0xFFFF ? 32767 : mask;
    for (int32_t value : {lowest, highest}) {
        const float result = std::fma(static_cast<float>(value), slope, intercept);
        if (!(result >= int32Lowest && result < int32Beyond))
            return false;
    }
    return true;
}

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

template <typename Sample>
inline VLSampleSpan spanOf(const Sample *samples, size_t count)
{
    Sample lowest = std::numeric_limits<Sample>::max();
    Sample highest = std::numeric_limits<Sample>::lowest();
    for (size_t i = 0; i < count; ++i) {
        lowest = std::min(lowest, samples[i]);
        highest = std::max(highest, samples[i]);
    }
    return count == 0 ? VLSampleSpan{} : VLSampleSpan{double(lowest), double(highest)};
}

// value × scale + offset rounded to the nearest sample (halves up), after
// clamping, so the conversion is defined for every input and the loop
// vectorises.
template <typename Sample>
inline void remapRun(uint16_t *words, size_t count, double scale, double offset)
{
    for (size_t i = 0; i < count; ++i) {
        const double value = std::clamp(double(static_cast<Sample>(words[i])) * scale + offset, -32768.0, 32767.0);
        words[i] = static_cast<uint16_t>(static_cast<int32_t>(std::floor(value + 0.5)));
    }
}

// The span and remap loops take the same run-time choice as the rescale: the
// baseline instruction set has no unsigned 16-bit minimum and no rounding of
// doubles, so there they run several times slower.
#if VL_PIXELS_X86_DISPATCH
template <typename Sample>
__attribute__((target("avx2,fma"))) VLSampleSpan spanOfAvx2(const Sample *samples, size_t count)
{
    return spanOf(samples, count);
}

template <typename Sample>
__attribute__((target("avx2,fma"))) void remapRunAvx2(uint16_t *words, size_t count, double scale, double offset)
{
    remapRun<Sample>(words, count, scale, offset);
}

template <typename Sample>
VLSampleSpan spanDispatched(const Sample *samples, size_t count)
{
    return cpuHasFma() ? spanOfAvx2(samples, count) : spanOf(samples, count);
}

template <typename Sample>
void remapDispatched(uint16_t *words, size_t count, double scale, double offset)
{
    if (cpuHasFma())
        remapRunAvx2<Sample>(words, count, scale, offset);
    else
        remapRun<Sample>(words, count, scale, offset);
}
#else
template <typename Sample>
VLSampleSpan spanDispatched(const Sample *samples, size_t count)
{
    return spanOf(samples, count);
}

template <typename Sample>
void remapDispatched(uint16_t *words, size_t count, double scale, double offset)
{
    remapRun<Sample>(words, count, scale, offset);
}
#endif

} // namespace

int32_t VLPixelConverter::rescale(int32_t value, float slope, float intercept)
{
    const float result = std::fma(static_cast<float>(value), slope, intercept);
    if (std::isnan(result))
        return 0;
    if (result < int32Lowest)
        return std::numeric_limits<int32_t>::min();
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
        if (mask != 0xFFFF)
            run(source, target, count, Mask{mask});
        else if (source != target)
            std::memcpy(target, source, count * sizeof(uint16_t));
        return;
    }
    const bool trace = conversion.monochrome1 && !conversion.isSigned && vlTraceEnabled();
    if (trace || !rescaleStaysInRange(mask, conversion.isSigned, conversion.slope, conversion.intercept)) {
        rescaleChecked(source, target, count, mask, conversion);
        return;
    }
    const float slope = conversion.slope;
    const float intercept = conversion.intercept;
    if (isPlainOffset(slope, intercept)) {
        run(source, target, count, Offset{mask, static_cast<uint16_t>(static_cast<int32_t>(intercept))});
        return;
    }
    if (conversion.isSigned)
        rescaleInRange(source, target, count, Rescale<true>{mask, slope, intercept});
    else
        rescaleInRange(source, target, count, Rescale<false>{mask, slope, intercept});
}

void VLPixelConverter::convertGrey8(const uint8_t *source, uint16_t *target, size_t count,
                                    const VLGreyConversion &conversion)
{
    for (size_t i = 0; i < count; ++i)
        target[i] = conversion.isSigned ? static_cast<uint16_t>(static_cast<int8_t>(source[i])) : source[i];
    convertGrey16(target, target, count, conversion);
}

void VLPixelConverter::convertRGB(const uint8_t *source, uint8_t *target, size_t pixelCount)
{
    for (size_t p = 0; p < pixelCount; ++p) {
        target[4 * p] = source[3 * p + 2];
        target[4 * p + 1] = source[3 * p + 1];
        target[4 * p + 2] = source[3 * p];
        target[4 * p + 3] = 255;
    }
}

void VLPixelConverter::convertRGBPlanes(const uint8_t *source, uint8_t *target, size_t pixelCount)
{
    const uint8_t *red = source;
    const uint8_t *green = source + pixelCount;
    const uint8_t *blue = source + 2 * pixelCount;
    for (size_t p = 0; p < pixelCount; ++p) {
        target[4 * p] = blue[p];
        target[4 * p + 1] = green[p];
        target[4 * p + 2] = red[p];
        target[4 * p + 3] = 255;
    }
}

VLSampleSpan VLPixelConverter::span(const uint16_t *words, size_t count, bool isSigned)
{
    if (isSigned)
        return spanDispatched(reinterpret_cast<const int16_t *>(words), count);
    return spanDispatched(words, count);
}

VLSampleSpan VLPixelConverter::rescaledSpan(VLSampleSpan words, double slope, double intercept)
{
    const double low = words.lowest * slope + intercept;
    const double high = words.highest * slope + intercept;
    return {std::min(low, high), std::max(low, high)};
}

bool VLPixelConverter::fitsSamples(VLSampleSpan values)
{
    return values.lowest >= -32768.0 && values.highest <= 32767.0;
}

VLValueMap VLPixelConverter::spanningMap(VLSampleSpan values, bool whole)
{
    if (whole && values.highest - values.lowest <= 65535.0)
        return {1.0, values.lowest + 32768.0};
    if (!(values.highest > values.lowest))
        return {1.0, values.lowest};
    const double slope = (values.highest - values.lowest) / 65535.0;
    return {slope, values.lowest + 32768.0 * slope};
}

void VLPixelConverter::remap(uint16_t *words, size_t count, bool isSigned, double slope, double intercept,
                             const VLValueMap &map)
{
    // One multiply-add per sample: the rescale and the map folded together.
    const double scale = slope / map.slope;
    const double offset = (intercept - map.intercept) / map.slope;
    if (isSigned)
        remapDispatched<int16_t>(words, count, scale, offset);
    else
        remapDispatched<uint16_t>(words, count, scale, offset);
}
