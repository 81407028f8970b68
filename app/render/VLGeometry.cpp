/*
 * Supplies constant vertex tables for a textured quad and a cube, the cube computed from its
 * corners on first use and shared from then on.
 */
#include "VLGeometry.h"

#include <glm/vec3.hpp>

namespace {

// Each face is listed by its corners P1 … P4 and gives P1, P2, P3, P3, P4, P1.
std::array<Vertex3D, 36> makeCube()
{
    using glm::vec3;
    const float h = 0.5f;
    // Both z faces list their corners in the same order, so seen from outside one runs clockwise
    // and the other counterclockwise; face culling would treat them differently.
    const vec3 faces[6][4] = {
        {{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}, // z = −0.5
        {{h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}},     // z = +0.5
        {{-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}}, // x = −0.5
        {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},     // x = +0.5
        {{h, h, -h}, {-h, h, -h}, {-h, h, h}, {h, h, h}},     // y = +0.5
        {{h, -h, -h}, {-h, -h, -h}, {-h, -h, h}, {h, -h, h}}, // y = −0.5
    };
    const int order[6] = {0, 1, 2, 2, 3, 0};
    std::array<Vertex3D, 36> cube{};
    for (int face = 0; face < 6; ++face) {
        for (int i = 0; i < 6; ++i) {
            const vec3 p = faces[face][order[i]];
            // Adding h moves −0.5 … 0.5 to 0 … 1: corner (0.5, −0.5, −0.5) gets texture coordinate
            // (1, 0, 0).
            cube[face * 6 + i] = Vertex3D{glm::vec4(p, 0.0f), glm::vec4(p + vec3(h), 0.0f)};
        }
    }
    return cube;
}

} // namespace

const std::array<Vertex2D, 6> &VLGeometry::quad()
{
    static const std::array<Vertex2D, 6> table = {{
        {512, -512, 1, 1},
        {-512, -512, 0, 1},
        {-512, 512, 0, 0},
        {512, -512, 1, 1},
        {-512, 512, 0, 0},
        {512, 512, 1, 0},
    }};
    return table;
}

const std::array<Vertex3D, 36> &VLGeometry::cube()
{
    static const std::array<Vertex3D, 36> table = makeCube();
    return table;
}
