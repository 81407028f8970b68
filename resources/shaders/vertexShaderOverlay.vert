#version 330 core
// vertexShaderOverlay: one quad over the pane's viewport, made from the vertex
// index alone, for what is drawn over the pane's own picture (a fused stack, a
// label volume). The second volume's texture coordinate is an affine function
// of the pane position, worked out on the CPU from both volumes' places in
// patient space, so it is computed at the corners and interpolated. With
// FUSED_IMAGE defined it also hands on the pane position, where the fused
// stack's plane was drawn offscreen.

uniform mat4 textureFromPane; // pane clip coordinates to the second volume's texture coordinates

out vec3 texCoord;
#ifdef FUSED_IMAGE
out vec2 paneCoord; // 0 … 1 across and up the pane
#endif

void main()
{
    // Triangle strip order: (−1,−1), (1,−1), (−1,1), (1,1).
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
    gl_Position = vec4(corner, 0.0, 1.0);
    texCoord = (textureFromPane * vec4(corner, 0.0, 1.0)).xyz;
#ifdef FUSED_IMAGE
    paneCoord = corner * 0.5 + 0.5;
#endif
}
