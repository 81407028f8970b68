/*
 * Builds the two colour tables by linear interpolation between control points. lookup() computes a
 * single entry from a colour curve and the common opacity curve; table() fills both tables through
 * it once and then hands out references to them.
 */
#include "VLColourTable.h"

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include <algorithm>

namespace {

struct Stop {
    float g;
    glm::vec3 value;
};

// Stops must rise strictly in g, or the division below could be by zero; beyond either end the end
// value holds. For opacity at g = 0.39, between 0.28 and 0.50, t is 0.5 and the result 0.002.
template <size_t N>
glm::vec3 piecewise(const Stop (&stops)[N], float g)
{
    if (g <= stops[0].g)
        return stops[0].value;
    for (size_t i = 1; i < N; ++i) {
        if (g <= stops[i].g) {
            const float t = (g - stops[i - 1].g) / (stops[i].g - stops[i - 1].g);
            return glm::mix(stops[i - 1].value, stops[i].value, t);
        }
    }
    return stops[N - 1].value;
}

// Opacity per voxel, shared by both tables so that switching tables changes
// colours only. Air and lung stay clear; bone closes a ray within a few voxels.
float opacity(float g)
{
    static const Stop stops[] = {
        {0.00f, glm::vec3(0.0f)},   {0.28f, glm::vec3(0.0f)},  {0.50f, glm::vec3(0.004f)},
        {0.70f, glm::vec3(0.015f)}, {0.85f, glm::vec3(0.12f)}, {1.00f, glm::vec3(0.45f)},
    };
    return piecewise(stops, g).x;
}

glm::vec3 ctColour(float g)
{
    static const Stop stops[] = {
        {0.00f, {0.00f, 0.00f, 0.00f}}, {0.30f, {0.55f, 0.10f, 0.05f}}, {0.55f, {0.85f, 0.40f, 0.25f}},
        {0.75f, {0.95f, 0.75f, 0.55f}}, {0.90f, {1.00f, 0.97f, 0.90f}}, {1.00f, {1.00f, 1.00f, 1.00f}},
    };
    return piecewise(stops, g);
}

VLColourTable::Table build(uint8_t clutmode)
{
    VLColourTable::Table table{};
    // Divided by 255, not 256, so that the last entry falls on g = 1.
    for (int i = 0; i < VLColourTable::entries; ++i)
        table[i] = VLColourTable::lookup(clutmode, float(i) / float(VLColourTable::entries - 1));
    return table;
}

} // namespace

glm::vec4 VLColourTable::lookup(uint8_t clutmode, float g)
{
    g = std::clamp(g, 0.0f, 1.0f);
    const glm::vec3 colour = clutmode == 1 ? glm::vec3(g) : ctColour(g);
    return glm::vec4(colour, opacity(g));
}

const VLColourTable::Table &VLColourTable::table(uint8_t clutmode)
{
    // Both are built at the first call, which C++ makes thread-safe, and the references stay valid
    // until the program ends.
    static const Table ct = build(0);
    static const Table grey = build(1);
    return clutmode == 1 ? grey : ct;
}
