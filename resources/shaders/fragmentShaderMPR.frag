#version 330 core
// fragmentShaderMPR: one pixel of a reformatted pane. The thin plane takes one
// trilinear sample; a thick slab takes slabSamples samples along the normal,
// centred on the plane, and keeps their maximum, minimum or mean. Samples
// outside the volume do not count, so a slab reaching past the first or last
// slice is not padded with copies of the edge. The result is windowed to grey
// as in the 2D view. Pixels whose plane point lies outside the volume are black.
//
// The software rasteriser runs every branch and every texture read for a
// whole block of pixels whatever each pixel needs, so nothing here branches:
// the thin plane is its own program (THIN_PLANE defined), and a slab is one
// loop whose bounds already leave out the samples outside the volume (all of
// them for a pixel outside it), keeping all three combinations and choosing
// the one asked for at the end.
//
// With SLAB_VALUE defined the slab is not windowed: the program fills an
// offscreen single-channel image of the pane at the volume's own density with
// the slab's value (samples / 32767), which the SLAB_IMAGE program then lays
// onto the finer pane. Points outside the volume are moved to its nearest face
// there, so the image has a sound value next to every edge; the drawing pass
// finds for itself which pixels are outside.

in vec3 texCoord;
flat in float windowLow;
flat in float windowGain;
flat in float invert;
#ifndef THIN_PLANE
flat in vec3 slabOffset;
flat in vec3 inverseStep;
#endif

uniform sampler3D volume; // texture 0: the volume, samples / 32767
#ifndef THIN_PLANE
uniform vec3 slabStep;
uniform int slabSamples;
uniform int slabMode; // 0 maximum, 1 minimum, 2 mean
#endif

out vec4 fragColour;

#ifdef THIN_PLANE
float sampleValue(bool inside)
{
    return textureLod(volume, texCoord, 0.0).r;
}
#else
float sampleValue(bool inside)
{
    // The samples are start + i × slabStep; those inside the volume have i in
    // [first, last], found by clipping that line to the unit cube. A slab
    // thinner than the volume's edge keeps its nearest sample (clamped to
    // the edge) rather than none.
#ifdef SLAB_VALUE
    vec3 start = clamp(texCoord, 0.0, 1.0) + slabOffset;
#else
    vec3 start = texCoord + slabOffset;
#endif
    vec3 a = -start * inverseStep;
    vec3 b = (1.0 - start) * inverseStep;
    vec3 low = min(a, b);
    vec3 high = max(a, b);
    float n = float(slabSamples);
    int first = int(ceil(clamp(max(max(low.x, low.y), low.z), 0.0, n - 1.0)));
    int last = int(floor(clamp(min(min(high.x, high.y), high.z), -1.0, n - 1.0)));
    last = inside ? max(last, first) : first - 1;

    float highest = -1.0;
    float lowest = 1.0;
    float sum = 0.0;
    vec3 point = start + float(first) * slabStep;
    for (int i = first; i <= last; ++i) {
        float s = textureLod(volume, point, 0.0).r;
        highest = max(highest, s);
        lowest = min(lowest, s);
        sum += s;
        point += slabStep;
    }
    float count = float(max(last - first + 1, 1));
    return slabMode == 0 ? highest : (slabMode == 1 ? lowest : sum / count);
}
#endif

#ifdef SLAB_VALUE
void main()
{
    fragColour = vec4(sampleValue(true), 0.0, 0.0, 1.0);
}
#else
void main()
{
    bool inside = all(greaterThanEqual(texCoord, vec3(0.0))) && all(lessThanEqual(texCoord, vec3(1.0)));
    // 16-bit signed samples, normalised by the texture; back to sample units.
    float value = floor(sampleValue(inside) * 32767.0 + 0.5);
    float g = clamp((value - windowLow) * windowGain, 0.0, 1.0);
    fragColour = vec4(vec3(inside ? abs(invert - g) : 0.0), 1.0);
}
#endif
