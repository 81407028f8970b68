#version 330 core
// fragmentShader3D: a ray caster. Each pixel's ray runs from the camera through
// the cube, front to back, inside the cut box interceptBtm … intercept (texture
// coordinates), one sample every stepMm millimetres. The blend mode says what
// the samples become:
//   0 composite: the transfer table gives each sample colour and opacity (for
//     one step), composited until the ray is nearly opaque; bricks the table
//     leaves fully transparent are leapt over, faint ones sampled coarsely;
//   1, 2, 3: the maximum, minimum or mean sample along the ray, shown in grey
//     through the window level and width as the 2D view maps grey.
//
// The cube is drawn without culling, so a pixel can get a fragment from a face
// where the ray enters and one where it leaves. Only one of them casts: the
// entry face when the camera is outside the cube, the exit face when it is
// inside (then no entry face is in view). The other is discarded, so blending
// composites each pixel once.
//
// A software rasteriser runs a block of pixels together and pays for both
// sides of a branch that divides them, so the loops keep their bodies short
// and the blend mode (the same for every pixel) picks a loop, not a branch
// inside one.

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

uniform ivec2 wlww;             // window level, window width (the grey of the projections)
uniform sampler3D volume;       // texture 0: 16-bit signed samples, normalised
uniform sampler2D transfer;     // texture 1: one row, rgb colour and opacity per step, read entry by entry
uniform sampler3D bricks;       // texture 2: one texel a brick, 0 where the table hides it all,
                                // else 1 / the steps one sample may stand for (1, 2 or 4)
uniform vec2 transferMap;       // table entry (rounded down) = texture value × x + y
uniform int blendMode;
uniform bool skipping;          // composite rays leap over empty bricks
uniform vec3 brickExtent;       // one brick in texture coordinates
uniform bool shadingOn;
uniform vec4 lighting;          // ambient, diffuse, specular, shininess
uniform vec3 extentMm;          // the cube's sides in millimetres
uniform float stepMm;

out vec4 fragColour;

const float opaque = 0.99;
const int maxSamples = 16384;
// Where the ray's accumulated opacity passes this, it has met the surface it shows.
const float surfaceOpacity = 0.5;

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

// Head-light Phong factor at a position: the normal is the gradient by
// central differences, scaled to physical space. A flat neighbourhood
// (inside a uniform region, or on a cut face) stays unshaded.
vec2 headLight(vec3 position, vec3 toLight)
{
    vec3 size = vec3(textureSize(volume, 0));
    vec3 voxel = 1.0 / size;
    vec3 gradient = vec3(texture(volume, position + vec3(voxel.x, 0.0, 0.0)).r -
                             texture(volume, position - vec3(voxel.x, 0.0, 0.0)).r,
                         texture(volume, position + vec3(0.0, voxel.y, 0.0)).r -
                             texture(volume, position - vec3(0.0, voxel.y, 0.0)).r,
                         texture(volume, position + vec3(0.0, 0.0, voxel.z)).r -
                             texture(volume, position - vec3(0.0, 0.0, voxel.z)).r);
    gradient *= size / extentMm;
    float strength = length(gradient);
    if (!(strength > 1.0e-6))
        return vec2(1.0, 0.0);
    // Light and eye coincide, so the half vector is the light direction.
    float facing = abs(dot(gradient, toLight)) / strength;
    return vec2(lighting.x + lighting.y * facing, lighting.z * pow(facing, lighting.w));
}

vec4 composite(vec3 position, vec3 stride, int samples, vec3 toLight)
{
    vec3 safe = mix(stride, vec3(1.0e-12), equal(stride, vec3(0.0)));
    vec3 strideInverse = 1.0 / safe;
    vec3 exitSide = step(0.0, stride);
    ivec3 lastBrick = textureSize(bricks, 0) - 1;
    float lastEntry = float(textureSize(transfer, 0).x - 1);
    vec4 sum = vec4(0.0);
    vec3 surface = position;
    float hit = 0.0;
    int i = 0;
    // Brick by brick: the steps to the brick's exit (whole steps, so the
    // samples stay on the ray's own grid) are leapt when the brick is empty
    // and sampled without further brick look-ups when it is not. A faint
    // brick is sampled every second or fourth step, each sample standing for
    // the steps it covers (its opacity corrected to 1 − (1 − α)^f), as far
    // as whole coarse steps stay inside the brick; the last few steps to its
    // exit are then taken one by one on the next pass.
    while (i < samples) {
        vec3 cell = floor(position / brickExtent);
        vec3 leave = ((cell + exitSide) * brickExtent - position) * strideInverse;
        float toExit = min(min(leave.x, leave.y), leave.z);
        int run = min(max(int(ceil(toExit)), 1), samples - i);
        float code = skipping ? texelFetch(bricks, clamp(ivec3(cell), ivec3(0), lastBrick), 0).r : 1.0;
        if (code == 0.0) {
            position += stride * float(run);
            i += run;
            continue;
        }
        int factor = code < 0.375 ? 4 : code < 0.75 ? 2 : 1;
        int coarse = min(int(toExit) / factor, (samples - i) / factor);
        factor = coarse > 0 ? factor : 1;
        int count = coarse > 0 ? coarse : run;
        vec3 step = stride * float(factor);
        bool twice = factor > 1;
        bool fourTimes = factor > 2;
        // Two samples an iteration: the loop's own bookkeeping and the
        // termination test are paid half as often. A second sample past the
        // brick's run counts for nothing.
        for (int k = 0; k < count; k += 2) {
            float index = clamp(texture(volume, position).r * transferMap.x + transferMap.y, 0.0, lastEntry);
            vec4 entry = texelFetch(transfer, ivec2(int(index), 0), 0);
            entry.a = twice ? entry.a * (2.0 - entry.a) : entry.a;
            entry.a = fourTimes ? entry.a * (2.0 - entry.a) : entry.a;
            float alpha = (1.0 - sum.a) * entry.a;
            sum += vec4(entry.rgb * alpha, alpha);
            bool first = hit == 0.0 && sum.a >= surfaceOpacity;
            surface = first ? position : surface;
            hit = first ? 1.0 : hit;
            position += step;
            index = clamp(texture(volume, position).r * transferMap.x + transferMap.y, 0.0, lastEntry);
            entry = texelFetch(transfer, ivec2(int(index), 0), 0);
            entry.a = twice ? entry.a * (2.0 - entry.a) : entry.a;
            entry.a = fourTimes ? entry.a * (2.0 - entry.a) : entry.a;
            alpha = k + 1 < count ? (1.0 - sum.a) * entry.a : 0.0;
            sum += vec4(entry.rgb * alpha, alpha);
            first = hit == 0.0 && sum.a >= surfaceOpacity;
            surface = first ? position : surface;
            hit = first ? 1.0 : hit;
            position += k + 1 < count ? step : vec3(0.0);
            if (sum.a >= opaque)
                break;
        }
        i = sum.a >= opaque ? samples : i + count * factor;
    }
    if (shadingOn && hit > 0.0) {
        vec2 light = headLight(surface, toLight);
        sum.rgb = sum.rgb * light.x + vec3(light.y * sum.a);
    }
    return sum;
}

vec4 projection(vec3 position, vec3 stride, int samples)
{
    float highest = -1.0;
    float lowest = 1.0;
    float total = 0.0;
    for (int i = 0; i < samples; ++i) {
        float value = texture(volume, position).r;
        highest = max(highest, value);
        lowest = min(lowest, value);
        total += value;
        position += stride;
    }
    float value = blendMode == 1 ? highest : blendMode == 2 ? lowest : total / float(samples);
    // The 2D view's grey: (sample − (level − width/2)) / width; a width of 0 or
    // less leaves a step at the level.
    float level = float(wlww.x);
    float width = float(wlww.y);
    float sample = value * 32767.0;
    float grey = width > 0.0 ? clamp((sample - (level - width * 0.5)) / width, 0.0, 1.0)
                             : (sample > level ? 1.0 : 0.0);
    return vec4(vec3(grey), 1.0);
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

    // stepMm of ray in cube units: the cube's unit along the ray is this many millimetres.
    float stepLength = stepMm / length(direction * extentMm);
    // The small allowance keeps rounding from adding a sample past the end.
    int samples = clamp(int(ceil((end - start) / stepLength - 1.0e-3)), 1, maxSamples);
    vec3 position = cubeCamera + direction * start + 0.5;
    vec3 stride = direction * stepLength;
    // Each pixel starts at its own fraction of a step, so the sampling planes
    // do not show as rings on surfaces at a slant.
    position += stride * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);

    vec4 sum = blendMode == 0 ? composite(position, stride, samples, -normalize(direction * extentMm))
                              : projection(position, stride, samples);
    if (sum.a <= 0.0)
        discard;
    fragColour = vec4(sum.rgb / sum.a, sum.a);
}
