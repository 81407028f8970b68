#version 330 core
// fragmentShader2D: one slice sample per pixel (nearest), windowed to grey,
// inverted for MONOCHROME1. Compiled a second time with COLOUR_SAMPLES defined
// for the slices of an RGB series, which are shown in their own colours.

in vec2 sliceCoord;
flat in float windowLow;
flat in float windowGain;
flat in float invert;

uniform sampler2D slice; // texture 0: the selected slice

out vec4 fragColour;

void main()
{
#ifdef COLOUR_SAMPLES
    fragColour = vec4(texture(slice, sliceCoord).rgb, 1.0);
#else
    // 16-bit signed samples, normalised by the texture; back to sample units.
    float value = floor(texture(slice, sliceCoord).r * 32767.0 + 0.5);
    float g = clamp((value - windowLow) * windowGain, 0.0, 1.0);
    fragColour = vec4(vec3(abs(invert - g)), 1.0);
#endif
}
