#pragma once

// The 3D view's colour tables. A sample is first windowed to g in 0 … 1 (level
// − width/2 maps to 0, level + width/2 to 1); the table then gives its colour
// and its opacity over one voxel of ray length.
//
// Table 0 is CT-like: air clear, soft tissue faint and warm, denser tissue
// tan, bone opaque and near white. Table 1 keeps the same opacities with grey
// colours (black and white).

#include <glm/vec4.hpp>

#include <array>
#include <cstdint>

class VLColourTable {
public:
    static constexpr int entries = 256;
    static constexpr int tables = 2;
    using Table = std::array<glm::vec4, entries>;

    // rgb = colour, a = opacity per voxel; entry i is g = i / (entries − 1).
    // The shader takes the entry nearest to a sample's g.
    // Any mode other than 1 gives table 0.
    static const Table &table(uint8_t clutmode);
    // One entry, computed from the table's control points.
    static glm::vec4 lookup(uint8_t clutmode, float g);
};
