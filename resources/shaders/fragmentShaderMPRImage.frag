#version 330 core
// fragmentShaderMPRImage: one pixel of a slab pane finer than the volume. The
// slab was computed offscreen at about one texel per voxel (the SLAB_VALUE
// program of fragmentShaderMPR); here it is filtered linearly up to the pane
// and windowed to grey as the direct path does. Whether the pixel lies inside
// the volume is decided from its own plane point, exactly as on the direct
// path, so the volume's edge stays sharp: the image holds a value next to the
// edge (its texels outside repeat the nearest face), never a marker that the
// filter would smear into the inside.

in vec3 texCoord;
in vec2 paneCoord;
flat in float windowLow;
flat in float windowGain;
flat in float invert;

uniform sampler2D slabImage; // texture 0: slab values, samples / 32767
uniform vec4 imageExtent;    // texels of the pane in the image (x, y), and the image's size (z, w)

out vec4 fragColour;

void main()
{
    // The pane fills the image's lower-left corner; the filter must not reach
    // past it into texels another pane left behind.
    vec2 texel = clamp(paneCoord * imageExtent.xy, vec2(0.5), imageExtent.xy - 0.5);
    float sampleValue = textureLod(slabImage, texel / imageExtent.zw, 0.0).r;
    bool inside = all(greaterThanEqual(texCoord, vec3(0.0))) && all(lessThanEqual(texCoord, vec3(1.0)));
    float value = floor(sampleValue * 32767.0 + 0.5);
    float g = clamp((value - windowLow) * windowGain, 0.0, 1.0);
    fragColour = vec4(vec3(inside ? abs(invert - g) : 0.0), 1.0);
}
