#version 330 core
// fragmentShader2D: one slice sample per pixel (nearest), windowed to grey:
// black at or below level − width/2, white at or above level + width/2, linear
// between; inverted for MONOCHROME1. A colour series is shown as it is.

in vec2 sliceCoord;

uniform isampler2D slice;       // texture 0: 16-bit signed samples
uniform sampler2D colourSlice;  // texture 1: the slice of a colour series
uniform bool colourSamples;     // which of the two holds the slice
uniform ivec2 wlww;             // window level, window width
uniform int selectedZ;          // the slice shown (already uploaded)
uniform int photointerpret;     // 0 RGB, 1 MONOCHROME1, 2 other

out vec4 fragColour;

ivec2 texel(ivec2 size)
{
    return clamp(ivec2(floor(sliceCoord * vec2(size))), ivec2(0), size - 1);
}

void main()
{
    if (colourSamples) {
        fragColour = vec4(texelFetch(colourSlice, texel(textureSize(colourSlice, 0)), 0).rgb, 1.0);
        return;
    }
    float value = float(texelFetch(slice, texel(textureSize(slice, 0)), 0).r);
    float level = float(wlww.x);
    float width = float(wlww.y);
    float g;
    if (width <= 0.0)
        g = value > level ? 1.0 : 0.0;
    else
        g = clamp((value - (level - width * 0.5)) / width, 0.0, 1.0);
    if (photointerpret == 1)
        g = 1.0 - g;
    fragColour = vec4(vec3(g), 1.0);
}
