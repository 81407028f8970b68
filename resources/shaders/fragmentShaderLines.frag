#version 330 core
// fragmentShaderLines: a contour line in its region's colour.

in vec4 lineColour;

out vec4 fragColour;

void main()
{
    fragColour = lineColour;
}
