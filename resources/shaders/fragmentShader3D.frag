#version 330 core
// fragmentShader3D: a ray caster. Each pixel's ray runs from the camera through
// the cube, front to back, inside the cut box interceptBtm … intercept (texture
// coordinates), one sample per voxel of ray length at most. Samples are
// windowed with level and width, coloured and made opaque by the colour table,
// and composited until the ray is nearly opaque.
//
// The cube is drawn without culling, so a pixel can get a fragment from a face
// where the ray enters and one where it leaves. Only one of them casts: the
// entry face when the camera is outside the cube, the exit face when it is
// inside (then no entry face is in view). The other is discarded, so blending
// composites each pixel once.

in vec3 cubePosition;
flat in vec3 cubeCamera;

layout(std140) uniform Uniforms {
    mat4 modelMatrix;
    mat4 viewMatrix;
    mat4 projectionMatrix;
    vec4 cameraPosition;
    vec4 intercept;
    vec4 interceptBtm;
    uint clutmode;
};

uniform ivec2 wlww;               // window level, window width
uniform isampler3D volume;        // texture 0: 16-bit signed samples
uniform sampler2D colourTables;   // texture 1: one row per table, rgb colour, a opacity per voxel

out vec4 fragColour;

const float opaque = 0.95;
const int maxSamples = 8192;

// Ray parameters where the ray enters and leaves the box lo … hi.
vec2 slab(vec3 origin, vec3 direction, vec3 lo, vec3 hi)
{
    // An axis-parallel ray would divide by zero; a tiny step keeps the slab finite.
    vec3 safe = mix(direction, vec3(1.0e-8), equal(direction, vec3(0.0)));
    vec3 reciprocal = 1.0 / safe;
    vec3 t0 = (lo - origin) * reciprocal;
    vec3 t1 = (hi - origin) * reciprocal;
    vec3 tEnter = min(t0, t1);
    vec3 tLeave = max(t0, t1);
    return vec2(max(max(tEnter.x, tEnter.y), tEnter.z), min(min(tLeave.x, tLeave.y), tLeave.z));
}

void main()
{
    vec3 direction = normalize(cubePosition - cubeCamera);
    float here = dot(cubePosition - cubeCamera, direction);
    vec2 cube = slab(cubeCamera, direction, vec3(-0.5), vec3(0.5));
    bool outside = cube.x > 0.0;
    bool entryFace = here - cube.x < cube.y - here;
    if (outside != entryFace)
        discard;

    vec3 lo = max(interceptBtm.xyz, vec3(0.0)) - 0.5;
    vec3 hi = min(intercept.xyz, vec3(1.0)) - 0.5;
    vec2 cut = slab(cubeCamera, direction, lo, hi);
    float start = max(max(cut.x, cube.x), 0.0);
    float end = min(cut.y, cube.y);
    if (!(start < end))
        discard;

    vec3 size = vec3(textureSize(volume, 0));
    float stepLength = 1.0 / length(direction * size); // one voxel of ray length
    // The small allowance keeps rounding from adding a sample past the end.
    int samples = clamp(int(ceil((end - start) / stepLength - 1.0e-3)), 1, maxSamples);
    vec3 position = cubeCamera + direction * start + 0.5;
    vec3 stride = direction * stepLength;
    position += stride * 0.5;

    float level = float(wlww.x);
    float width = float(wlww.y);
    float low = width > 0.0 ? level - width * 0.5 : level;
    float gain = width > 0.0 ? 1.0 / width : 3.0e38;
    float row = clutmode == 1u ? 0.75 : 0.25;
    ivec3 last = ivec3(size) - 1;

    vec4 sum = vec4(0.0);
    for (int i = 0; i < samples; ++i) {
        ivec3 voxel = clamp(ivec3(position * size), ivec3(0), last);
        float g = clamp((float(texelFetch(volume, voxel, 0).r) - low) * gain, 0.0, 1.0);
        vec4 entry = texture(colourTables, vec2(g * (255.0 / 256.0) + 0.5 / 256.0, row));
        float alpha = (1.0 - sum.a) * entry.a;
        sum += vec4(entry.rgb * alpha, alpha);
        if (sum.a >= opaque)
            break;
        position += stride;
    }
    if (sum.a <= 0.0)
        discard;
    fragColour = vec4(sum.rgb / sum.a, sum.a);
}
