#version 330 core
// fragmentShaderFusion: the fused stack over the pane's picture. One linear
// sample of its texture at the pixel's patient point, windowed to an entry of
// its colour table (hot iron, rainbow, grey), blended with its opacity.
// Samples at or below the window's lower end are left clear, so that the
// base stack shows where the fused one holds nothing; so is every pixel
// outside the fused stack. Compiled with FUSED_LABELS for the labels table:
// the nearest voxel's whole value picks the colour, value 0 none.

in vec3 texCoord;

uniform sampler3D fused;   // texture 0: samples / 32767
uniform sampler2D tables;  // texture 1: 256 entries a row, one row a table
uniform vec2 window;       // lower end, gain (texture units)
uniform vec2 valueMap;     // slope × 32767, intercept: back to the stack's units
uniform float opacity;
uniform int tableRow;

out vec4 fragColour;

void main()
{
    bool inside = all(greaterThanEqual(texCoord, vec3(0.0))) && all(lessThanEqual(texCoord, vec3(1.0)));
#ifdef FUSED_LABELS
    ivec3 size = textureSize(fused, 0);
    ivec3 voxel = clamp(ivec3(floor(texCoord * vec3(size))), ivec3(0), size - 1);
    float value = floor(texelFetch(fused, voxel, 0).r * valueMap.x + valueMap.y + 0.5);
    vec4 colour = texelFetch(tables, ivec2(int(mod(value, 256.0)), tableRow), 0);
    bool shown = inside && colour.a > 0.0;
#else
    float t = (textureLod(fused, texCoord, 0.0).r - window.x) * window.y;
    vec4 colour = texelFetch(tables, ivec2(int(clamp(t, 0.0, 1.0) * 255.0 + 0.5), tableRow), 0);
    bool shown = inside && t > 0.0;
#endif
    fragColour = vec4(colour.rgb, shown ? opacity : 0.0);
}
