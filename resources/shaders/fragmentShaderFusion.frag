#version 330 core
// fragmentShaderFusion: the fused stack over the pane's picture. Its sample
// at the pixel's patient point is windowed to an entry of its colour table
// (hot iron, rainbow, grey) and blended with its opacity. Samples at or below
// the window's lower end are left clear, so that the base stack shows where
// the fused one holds nothing; so is every pixel outside the fused stack.
//
// A fused stack is usually far coarser than the pane (a PET under a CT), and
// a second full-size pass reading a 3D texture linearly costs the software
// rasteriser dearly. So the plane is first drawn offscreen at about one
// texel per fused voxel, already windowed and coloured (FUSED_VALUE: colour
// premultiplied by its opacity, points outside moved to the nearest face so
// the image has a sound colour next to every edge), and the pane then reads
// that 8-bit colour image linearly (FUSED_IMAGE), the rasteriser's fastest
// filtered read. Whether a pixel is inside is decided from its own texture
// point, so the stack's edge stays sharp. Without either, the pane reads the
// volume directly.
//
// With FUSED_LABELS the labels table is used: the nearest voxel's whole
// value picks the colour, value 0 none (always read directly).

in vec3 texCoord;
#ifdef FUSED_IMAGE
in vec2 paneCoord;
#endif

uniform sampler3D fused;   // texture 0: samples / 32767
#ifdef FUSED_IMAGE
uniform sampler2D fusedImage; // texture 0 instead: the plane's colours at the fused density, premultiplied
uniform vec4 imageExtent;     // texels of the pane in the image (x, y), and the image's size (z, w)
#endif
uniform sampler2D tables;  // texture 1: 256 entries a row, one row a table
uniform vec2 window;       // lower end, gain (texture units)
uniform vec2 valueMap;     // slope × 32767, intercept: back to the stack's units
uniform float opacity;
uniform int tableRow;

out vec4 fragColour;

// The window and table of one sample: premultiplied colour and opacity.
vec4 coloured(float s, bool inside)
{
    float t = (s - window.x) * window.y;
    vec4 colour = texelFetch(tables, ivec2(int(clamp(t, 0.0, 1.0) * 255.0 + 0.5), tableRow), 0);
    float alpha = inside && t > 0.0 ? opacity : 0.0;
    return vec4(colour.rgb * alpha, alpha);
}

void main()
{
#ifdef FUSED_VALUE
    fragColour = coloured(textureLod(fused, clamp(texCoord, 0.0, 1.0), 0.0).r, true);
#else
    bool inside = all(greaterThanEqual(texCoord, vec3(0.0))) && all(lessThanEqual(texCoord, vec3(1.0)));
#ifdef FUSED_LABELS
    ivec3 size = textureSize(fused, 0);
    ivec3 voxel = clamp(ivec3(floor(texCoord * vec3(size))), ivec3(0), size - 1);
    float value = floor(texelFetch(fused, voxel, 0).r * valueMap.x + valueMap.y + 0.5);
    vec4 colour = texelFetch(tables, ivec2(int(mod(value, 256.0)), tableRow), 0);
    float alpha = inside && colour.a > 0.0 ? opacity : 0.0;
    fragColour = vec4(colour.rgb * alpha, alpha);
#elif defined(FUSED_IMAGE)
    // The pane fills the image's lower-left corner; the filter must not reach
    // past it into texels another pane left behind.
    vec2 texel = clamp(paneCoord * imageExtent.xy, vec2(0.5), imageExtent.xy - 0.5);
    fragColour = inside ? textureLod(fusedImage, texel / imageExtent.zw, 0.0) : vec4(0.0);
#else
    fragColour = coloured(textureLod(fused, texCoord, 0.0).r, inside);
#endif
#endif
}
