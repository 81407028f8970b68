#version 330 core
// vertexShaderMPR: one quad over the pane's viewport, made from the vertex
// index alone (no vertex buffer). The texture coordinate is an affine function
// of the pane position, so it is worked out at the four corners and
// interpolated instead of multiplied per pixel. Everything the fragments share
// (window, slab start offset, inverse step) is also worked out here once.
// Compiled with THIN_PLANE defined for the thin plane's program, which has no
// slab, and with SLAB_IMAGE for the program that lays a slab image computed
// offscreen onto the pane (no slab either, but the pane position).

uniform mat4 textureFromPane; // pane clip coordinates to 3D texture coordinates
#if !defined(THIN_PLANE) && !defined(SLAB_IMAGE)
#define SLAB_LOOP
#endif
#ifdef SLAB_LOOP
uniform vec3 slabStep;        // texture coordinates from one slab sample to the next
uniform int slabSamples;      // samples in the slab
#endif
uniform ivec3 window;         // level, width, photometric (1 MONOCHROME1)

out vec3 texCoord;
flat out float windowLow;    // the sample shown black (white for MONOCHROME1)
flat out float windowGain;   // grey per unit of sample above windowLow
flat out float invert;       // 1 for MONOCHROME1
#ifdef SLAB_IMAGE
out vec2 paneCoord;          // 0 … 1 across and up the pane
#endif
#ifdef SLAB_LOOP
flat out vec3 slabOffset;    // from the plane to the slab's first sample
flat out vec3 inverseStep;   // 1 / slabStep, huge (never infinite) on an axis it does not move along
#endif

void main()
{
    // Triangle strip order: (−1,−1), (1,−1), (−1,1), (1,1).
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    gl_Position = vec4(corner, 0.0, 1.0);
    texCoord = (textureFromPane * vec4(corner, 0.0, 1.0)).xyz;

    // Black at or below level − width/2, white at or above level + width/2,
    // linear between; a width of 0 or less leaves a step at the level.
    float level = float(window.x);
    float width = float(window.y);
    windowLow = width > 0.0 ? level - width * 0.5 : level;
    windowGain = width > 0.0 ? 1.0 / width : 3.0e38;
    invert = window.z == 1 ? 1.0 : 0.0;

#ifdef SLAB_IMAGE
    paneCoord = corner * 0.5 + 0.5;
#endif
#ifdef SLAB_LOOP
    slabOffset = -0.5 * float(max(slabSamples, 1) - 1) * slabStep;
    vec3 tiny = vec3(1.0e-20);
    vec3 safeStep = mix(slabStep, mix(-tiny, tiny, step(0.0, slabStep)), lessThan(abs(slabStep), tiny));
    inverseStep = 1.0 / safeStep;
#endif
}
