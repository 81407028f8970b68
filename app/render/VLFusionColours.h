#pragma once

// The colour tables of a fused stack: hot iron, rainbow, grey and labels.
// Hot iron, rainbow and grey run over the fused stack's window (entry 0 at
// level − width/2, the last at level + width/2); labels gives each whole value
// a colour of a fixed palette, value 0 none. One table a row of a 256 × 4
// texture, so that changing the table is changing a uniform.

#include "VLViewOverlays.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class VLFusionColours {
public:
    static constexpr int entries = 256;
    static constexpr int tables = 4;
    using Rgba = std::array<uint8_t, 4>;
    using Table = std::array<Rgba, entries>;

    // The table's row in the texture: hot 0, rainbow 1, grey 2, labels 3.
    static int row(VLFusionLut lut);
    static const Table &table(VLFusionLut lut);
    // Every table, row after row, as the texture takes them.
    static const std::array<Rgba, entries * tables> &texture();

    // The palette label maps are drawn with when their objects give no
    // colour (value 1 gets entry 0, and so on round).
    static Rgba labelColour(uint32_t value);

    // hot, rainbow, grey, labels; nothing for another name.
    static std::optional<VLFusionLut> named(const std::string &name);
};
