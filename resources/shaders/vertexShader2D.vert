#version 330 core
// vertexShader2D: places the slice quad centred in the drawable, as large as
// the drawable allows with the volume's physical proportions (scale) kept,
// then zoomed about the drawable's centre and panned (zoomPan).
// It also turns level, width and the photometric code into the two numbers
// the fragment stage needs, once per vertex instead of once per pixel.

layout(location = 0) in vec2 position; // quad units, ±512
layout(location = 1) in vec2 texCoord; // v = 0 on the slice's first row

uniform uvec2 viewportSize; // drawable width and height in pixels
uniform ivec2 wlww;         // window level, window width
uniform int selectedZ;      // the slice shown (already uploaded)
uniform vec4 scale;         // extents divided by the largest extent
uniform int photointerpret; // 0 RGB, 1 MONOCHROME1, 2 other
uniform vec3 zoomPan;       // zoom (1 = fitted), pan in quad units (x right, y up)

out vec2 sliceCoord;
flat out float windowLow;  // the sample shown black (white for MONOCHROME1)
flat out float windowGain; // grey per unit of sample above windowLow
flat out float invert;     // 1 for MONOCHROME1

void main()
{
    vec2 viewport = vec2(viewportSize);
    vec2 extent = scale.xy * 1024.0;
    float fit = min(viewport.x / extent.x, viewport.y / extent.y);
    vec2 pixels = (position + zoomPan.yz) * scale.xy * fit * zoomPan.x;
    gl_Position = vec4(pixels / (viewport * 0.5), 0.0, 1.0);
    sliceCoord = texCoord;

    // Black at or below level − width/2, white at or above level + width/2,
    // linear between; a width of 0 or less leaves a step at the level.
    float level = float(wlww.x);
    float width = float(wlww.y);
    windowLow = width > 0.0 ? level - width * 0.5 : level;
    windowGain = width > 0.0 ? 1.0 / width : 3.0e38;
    invert = photointerpret == 1 ? 1.0 : 0.0;
}
