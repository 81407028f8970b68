/*
 * Splits a window into a small grid of viewports. One table of shapes feeds parsing, the list of
 * kinds and the row and column counts; cells() turns those counts into pixel rectangles, and
 * cellAt() searches the same rectangles so that hit testing agrees with the layout.
 */
#include "VLViewportLayout.h"

#include <cstdint>

namespace {

struct Shape {
    VLViewportLayout::Kind kind;
    int rows;
    int columns;
};

// kinds() lists the shapes in this order, and the first entry is also what shapeOf() returns for a
// kind not found here.
constexpr Shape shapes[] = {
    {VLViewportLayout::Kind::one, 1, 1},        {VLViewportLayout::Kind::oneByTwo, 1, 2},
    {VLViewportLayout::Kind::twoByOne, 2, 1},   {VLViewportLayout::Kind::twoByTwo, 2, 2},
    {VLViewportLayout::Kind::oneByThree, 1, 3}, {VLViewportLayout::Kind::threeByOne, 3, 1},
};

const Shape &shapeOf(VLViewportLayout::Kind kind)
{
    for (const Shape &shape : shapes)
        if (shape.kind == kind)
            return shape;
    return shapes[0];
}

// Where the i-th of n equal parts of length starts; integer division keeps
// the parts within one pixel of each other and ending exactly at length.
int edge(int length, int parts, int i)
{
    // The product is taken in 64 bits so that it cannot overflow an int. A length of 101 in two
    // parts has edges 0, 50 and 101, giving sizes 50 and 51.
    return int(int64_t(length) * i / parts);
}

} // namespace

std::optional<VLViewportLayout> VLViewportLayout::parse(const std::string &text)
{
    for (const Shape &shape : shapes)
        if (text == std::to_string(shape.rows) + "x" + std::to_string(shape.columns))
            return VLViewportLayout(shape.kind);
    return std::nullopt;
}

const std::vector<VLViewportLayout::Kind> &VLViewportLayout::kinds()
{
    static const std::vector<Kind> all = [] {
        std::vector<Kind> list;
        for (const Shape &shape : shapes)
            list.push_back(shape.kind);
        return list;
    }();
    return all;
}

std::string VLViewportLayout::text() const
{
    return std::to_string(rows()) + "x" + std::to_string(columns());
}

int VLViewportLayout::rows() const
{
    return shapeOf(m_kind).rows;
}

int VLViewportLayout::columns() const
{
    return shapeOf(m_kind).columns;
}

std::vector<VLViewportLayout::Cell> VLViewportLayout::cells(int width, int height) const
{
    std::vector<Cell> list;
    for (int row = 0; row < rows(); ++row)
        for (int column = 0; column < columns(); ++column) {
            const int x = edge(width, columns(), column), y = edge(height, rows(), row);
            // Each size is the distance to the next cell's start, so neighbours meet exactly
            // whatever the rounding.
            list.push_back({x, y, edge(width, columns(), column + 1) - x, edge(height, rows(), row + 1) - y});
        }
    return list;
}

std::optional<size_t> VLViewportLayout::cellAt(int width, int height, int x, int y) const
{
    const std::vector<Cell> list = cells(width, height);
    for (size_t i = 0; i < list.size(); ++i) {
        const Cell &cell = list[i];
        // The far edges are exclusive, so a pixel on a shared edge belongs to the later cell
        // alone.
        if (x >= cell.x && x < cell.x + cell.width && y >= cell.y && y < cell.y + cell.height)
            return i;
    }
    return std::nullopt;
}
