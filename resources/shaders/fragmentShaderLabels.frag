#version 330 core
// fragmentShaderLabels: a label volume over the pane's picture. The nearest
// voxel's label picks its segment's colour; the fill is blended with the
// segment's opacity, and a pixel whose neighbour one pixel away (left, right,
// up or down) holds another label is its outline, drawn opaque. Pixels
// outside the volume hold label 0, so a segment at the volume's edge is
// outlined there too. A label with no entry in the table is not drawn.

in vec3 texCoord;

uniform usampler3D labels;  // texture 0: unsigned 16-bit labels
uniform sampler2D colours;  // texture 1: 256 labels a row; alpha 0 not drawn, else 1 + fill opacity × 254
uniform vec3 size;          // voxels along x, y, z
uniform vec3 perPixelX;     // texture step to the next pixel across
uniform vec3 perPixelY;     // and up
uniform int rows;           // rows of the colour table

out vec4 fragColour;

uint labelAt(vec3 t)
{
    ivec3 voxel = ivec3(floor(t * size));
    ivec3 last = ivec3(size) - 1;
    bool inside = all(greaterThanEqual(voxel, ivec3(0))) && all(lessThanEqual(voxel, last));
    uint label = texelFetch(labels, clamp(voxel, ivec3(0), last), 0).r;
    return inside ? label : 0u;
}

void main()
{
    uint label = labelAt(texCoord);
    bool edge = labelAt(texCoord + perPixelX) != label || labelAt(texCoord - perPixelX) != label ||
                labelAt(texCoord + perPixelY) != label || labelAt(texCoord - perPixelY) != label;
    int row = int(label >> 8u);
    vec4 colour = texelFetch(colours, ivec2(int(label & 255u), min(row, rows - 1)), 0);
    float code = floor(colour.a * 255.0 + 0.5);
    bool drawn = label != 0u && row < rows && code >= 1.0;
    float fill = (code - 1.0) / 254.0;
    fragColour = vec4(colour.rgb, drawn ? (edge ? 1.0 : fill) : 0.0);
}
