/*
 * Samples colour functions of 0 to 1 into 256-entry tables and lays four such tables out as the
 * rows of one texture. ramp() does the sampling, while labels() fills its table from the palette
 * by index. row() fixes where each table stands, and table() and texture() both rely on it. Tables
 * and texture are built once, on first use, and handed out by reference.
 */
#include "VLFusionColours.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamping first lets the ramps pass values outside 0 to 1: −0.5 gives 0, and 0.5 gives 127.5,
// rounded to 128.
uint8_t byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Black through red and yellow to white, as PET readers know it.
VLFusionColours::Rgba hotIron(double t)
{
    // The clamp in byte() staggers the channels: red is full at t = 0.5, where green starts, and
    // blue starts at 0.75.
    return {byte(2.0 * t), byte(2.0 * t - 1.0), byte(4.0 * t - 3.0), 255};
}

// Blue through cyan, green and yellow to red: the hue runs from 240° to 0°.
VLFusionColours::Rgba rainbow(double t)
{
    const double h = (1.0 - t) * 4.0; // 4 blue, 3 cyan, 2 green, 1 yellow, 0 red
    const double r = std::clamp(2.0 - h, 0.0, 1.0) + std::clamp(h - 4.0, 0.0, 1.0);
    const double g = h < 1.0 ? h : std::clamp(3.0 - h, 0.0, 1.0);
    const double b = std::clamp(h - 2.0, 0.0, 1.0);
    return {byte(r), byte(g), byte(b), 255};
}

VLFusionColours::Rgba grey(double t) { return {byte(t), byte(t), byte(t), 255}; }

// Twelve colours far apart from one another and from grey.
constexpr std::array<VLFusionColours::Rgba, 12> palette = {{
    {230, 25, 75, 255}, {60, 180, 75, 255}, {255, 225, 25, 255}, {0, 130, 200, 255},
    {245, 130, 48, 255}, {145, 30, 180, 255}, {70, 240, 240, 255}, {240, 50, 230, 255},
    {210, 245, 60, 255}, {250, 190, 190, 255}, {0, 128, 128, 255}, {170, 110, 40, 255},
}};

template <typename Colour>
VLFusionColours::Table ramp(Colour colour)
{
    VLFusionColours::Table table{};
    // Dividing by 255 makes the last entry exactly t = 1; entry 51 is t = 0.2.
    for (int i = 0; i < VLFusionColours::entries; ++i)
        table[size_t(i)] = colour(double(i) / double(VLFusionColours::entries - 1));
    return table;
}

VLFusionColours::Table labels()
{
    VLFusionColours::Table table{};
    for (uint32_t i = 1; i < uint32_t(VLFusionColours::entries); ++i)
        table[i] = VLFusionColours::labelColour(i);
    return table; // entry 0 stays clear
}

} // namespace

int VLFusionColours::row(VLFusionLut lut)
{
    switch (lut) {
    case VLFusionLut::Hot: return 0;
    case VLFusionLut::Rainbow: return 1;
    case VLFusionLut::Grey: return 2;
    case VLFusionLut::Labels: return 3;
    }
    return 0;
}

const VLFusionColours::Table &VLFusionColours::table(VLFusionLut lut)
{
    // The order here must follow row(), which indexes this array.
    static const std::array<Table, tables> all = {ramp(hotIron), ramp(rainbow), ramp(grey), labels()};
    return all[size_t(row(lut))];
}

const std::array<VLFusionColours::Rgba, VLFusionColours::entries * VLFusionColours::tables> &
VLFusionColours::texture()
{
    static const auto rows = [] {
        std::array<Rgba, entries * tables> all{};
        for (VLFusionLut lut : {VLFusionLut::Hot, VLFusionLut::Rainbow, VLFusionLut::Grey, VLFusionLut::Labels})
            std::copy(table(lut).begin(), table(lut).end(), all.begin() + row(lut) * entries);
        return all;
    }();
    return rows;
}

VLFusionColours::Rgba VLFusionColours::labelColour(uint32_t value)
{
    // Adding 11 instead of subtracting 1 keeps value 0 from going below zero: 0 gives the last
    // colour, 1 and 13 the first.
    return palette[(value + palette.size() - 1) % palette.size()];
}

std::optional<VLFusionLut> VLFusionColours::named(const std::string &name)
{
    if (name == "hot")
        return VLFusionLut::Hot;
    if (name == "rainbow")
        return VLFusionLut::Rainbow;
    if (name == "grey")
        return VLFusionLut::Grey;
    if (name == "labels")
        return VLFusionLut::Labels;
    return std::nullopt;
}
