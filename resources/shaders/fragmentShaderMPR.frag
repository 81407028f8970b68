#version 330 core
// fragmentShaderMPR: one pixel of a reformatted pane. The thin plane takes one
// trilinear sample; a slab takes slabSamples samples along the normal,
// centred on the plane, and keeps their maximum, minimum or mean. Samples
// outside the volume do not count, so a slab reaching past the first or last
// slice is not padded with copies of the edge. The result is windowed to grey
// as in the 2D view. Pixels whose plane point lies outside the volume are black.

in vec3 texCoord;
flat in float windowLow;
flat in float windowGain;
flat in float invert;
flat in vec3 slabOffset;
flat in vec3 inverseStep;

uniform sampler3D volume; // texture 0: the volume, samples / 32767
uniform vec3 slabStep;
uniform int slabSamples;
uniform int slabMode; // 0 maximum, 1 minimum, 2 mean

out vec4 fragColour;

float sampleAt(vec3 point)
{
    return textureLod(volume, point, 0.0).r;
}

// The slab's samples are start + i × slabStep; those inside the volume have
// i in [first, last], found by clipping that line to the unit cube, so the
// loops below need no test per sample.
float slab(vec3 start)
{
    vec3 a = -start * inverseStep;
    vec3 b = (1.0 - start) * inverseStep;
    vec3 low = min(a, b);
    vec3 high = max(a, b);
    float n = float(slabSamples);
    int first = int(ceil(clamp(max(max(low.x, low.y), low.z), 0.0, n)));
    int last = int(floor(clamp(min(min(high.x, high.y), high.z), -1.0, n - 1.0)));
    if (last < first)
        return sampleAt(texCoord);
    float result = sampleAt(start + float(first) * slabStep);
    if (slabMode == 0) {
        for (int i = first + 1; i <= last; ++i)
            result = max(result, sampleAt(start + float(i) * slabStep));
    } else if (slabMode == 1) {
        for (int i = first + 1; i <= last; ++i)
            result = min(result, sampleAt(start + float(i) * slabStep));
    } else {
        for (int i = first + 1; i <= last; ++i)
            result += sampleAt(start + float(i) * slabStep);
        result /= float(last - first + 1);
    }
    return result;
}

void main()
{
    if (any(lessThan(texCoord, vec3(0.0))) || any(greaterThan(texCoord, vec3(1.0)))) {
        fragColour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    float s = slabSamples > 1 ? slab(texCoord + slabOffset) : sampleAt(texCoord);
    // 16-bit signed samples, normalised by the texture; back to sample units.
    float value = floor(s * 32767.0 + 0.5);
    float g = clamp((value - windowLow) * windowGain, 0.0, 1.0);
    fragColour = vec4(vec3(abs(invert - g)), 1.0);
}
