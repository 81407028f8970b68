#version 330 core
// vertexShaderLines: contour lines over a pane, their ends already in the
// pane's clip coordinates (the CPU cut them by the pane's plane).

layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;

out vec4 lineColour;

void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
    lineColour = colour;
}
