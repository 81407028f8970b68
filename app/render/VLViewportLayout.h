#pragma once

// How side-by-side viewports share a window: rows × columns, written as the
// reader says them ("1x2" is one row of two). Cells are numbered in reading
// order, rows first, so that the n-th series a reader places goes where the
// n-th word of a line would.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class VLViewportLayout {
public:
    enum class Kind { one, oneByTwo, twoByOne, twoByTwo, oneByThree, threeByOne };

    struct Cell {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        bool operator==(const Cell &) const = default;
    };

    VLViewportLayout() = default;
    explicit VLViewportLayout(Kind kind) : m_kind(kind) {}

    // "1x1", "1x2", "2x1", "2x2", "1x3" or "3x1"; nothing for any other text.
    static std::optional<VLViewportLayout> parse(const std::string &text);
    static const std::vector<Kind> &kinds();

    Kind kind() const { return m_kind; }
    std::string text() const;
    int rows() const;
    int columns() const;
    size_t count() const { return size_t(rows()) * size_t(columns()); }

    // The cells of a width × height area in reading order. They tile it
    // without gaps or overlap, the odd pixels going to the later cells.
    std::vector<Cell> cells(int width, int height) const;
    // The cell under a point of that area; nothing outside it.
    std::optional<size_t> cellAt(int width, int height, int x, int y) const;

    bool operator==(const VLViewportLayout &) const = default;

private:
    Kind m_kind = Kind::one;
};
