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
uniform sampler3D volume;         // texture 0: 16-bit signed samples, normalised
uniform sampler2D colourTables;   // texture 1: one row of 256 entries per table, rgb colour, a opacity per voxel

out vec4 fragColour;

const float opaque = 0.95;
// Samples at least this opaque are shaded by their surface's orientation;
// fainter ones (air, soft tissue haze) glow unshaded, which also keeps them cheap.
const float shadeFrom = 0.01;
const float shadeFull = 0.05;
const float ambient = 0.3;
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

// Diffuse head-light shading from the gradient, scaled to physical space; a
// flat neighbourhood (inside a uniform region, or on a cut face) is unshaded.
float shade(vec3 position, vec3 voxel, vec3 gradientScale, vec3 toLight)
{
    // The gradient from the eight corners of a cube around the position: a
    // difference that also averages across the surface, so the voxel steps of
    // a hard edge do not show as contour lines.
    vec3 gradient = vec3(0.0);
    for (int corner = 0; corner < 8; ++corner) {
        vec3 side = vec3(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1) * 2.0 - 1.0;
        gradient += side * texture(volume, position + side * voxel).r;
    }
    gradient *= gradientScale;
    float strength = length(gradient);
    float diffuse = strength > 1.0e-6 ? abs(dot(gradient, toLight)) / strength : 1.0;
    return ambient + (1.0 - ambient) * diffuse;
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
    // Each pixel starts at its own fraction of a step, so the sampling planes
    // do not show as rings on surfaces at a slant.
    position += stride * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);

    // g = (sample − low) / width with the sample = texture value × 32767, as
    // one multiply-add per sample. A width of 0 or less leaves a step between
    // the level and the next sample value (levels beyond the 16-bit range give
    // the same picture as its ends).
    float level = float(wlww.x);
    float width = float(wlww.y);
    bool step = width <= 0.0;
    float gain = step ? 1.0e30 : 1.0 / width;
    float origin = step ? clamp(level, -40000.0, 40000.0) + 0.5 : level - width * 0.5;
    float scaleG = 32767.0 * gain;
    float offsetG = -origin * gain;
    int table = clutmode == 1u ? 1 : 0;

    // Shading: a head light, with normals from the gradient in physical space.
    vec3 modelScale = vec3(modelMatrix[0][0], modelMatrix[1][1], modelMatrix[2][2]);
    vec3 toLight = -normalize(direction * modelScale);
    vec3 gradientScale = size / modelScale;
    vec3 voxel = 1.5 / size; // the gradient reaches a voxel and a half each way

    // The loop only notes where the ray first meets a surface and how much of
    // its colour comes from surfaces; the lighting is worked out once per
    // pixel afterwards. (Work inside the loop is paid by every sample on a
    // software rasteriser, whether a branch is taken or not.)
    vec4 sum = vec4(0.0);
    vec3 surfaceColour = vec3(0.0);
    vec3 surface = vec3(0.0);
    float hit = 0.0;
    for (int i = 0; i < samples; ++i) {
        float g = clamp(texture(volume, position).r * scaleG + offsetG, 0.0, 1.0);
        vec4 entry = texelFetch(colourTables, ivec2(int(g * 255.0 + 0.5), table), 0);
        float alpha = (1.0 - sum.a) * entry.a;
        vec3 colour = entry.rgb * alpha;
        sum += vec4(colour, alpha);
        surfaceColour += colour * clamp((entry.a - shadeFrom) * (1.0 / (shadeFull - shadeFrom)), 0.0, 1.0);
        bool first = hit == 0.0 && entry.a > shadeFrom;
        surface = first ? position : surface;
        hit = first ? 1.0 : hit;
        if (sum.a >= opaque)
            break;
        position += stride;
    }
    if (hit > 0.0)
        sum.rgb += surfaceColour * (shade(surface, voxel, gradientScale, toLight) - 1.0);
    if (sum.a <= 0.0)
        discard;
    fragColour = vec4(sum.rgb / sum.a, sum.a);
}
