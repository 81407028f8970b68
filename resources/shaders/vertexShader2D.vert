#version 330 core
// vertexShader2D: places the slice quad centred in the drawable, as large as
// the drawable allows with the volume's physical proportions (scale) kept.

layout(location = 0) in vec2 position; // quad units, ±512
layout(location = 1) in vec2 texCoord; // v = 0 on the slice's first row

uniform uvec2 viewportSize; // drawable width and height in pixels
uniform vec4 scale;         // extents divided by the largest extent

out vec2 sliceCoord;

void main()
{
    vec2 viewport = vec2(viewportSize);
    vec2 extent = scale.xy * 1024.0;
    float fit = min(viewport.x / extent.x, viewport.y / extent.y);
    vec2 pixels = position * scale.xy * fit;
    gl_Position = vec4(pixels / (viewport * 0.5), 0.0, 1.0);
    sliceCoord = texCoord;
}
