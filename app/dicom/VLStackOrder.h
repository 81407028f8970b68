#pragma once

// Puts a stack's slices in order in space and works out its true geometry.
//
// When every slice has a usable Image Position and Image Orientation, the
// slices are ordered by the projection of their position on the normal
// n = row cosine × column cosine, ascending (as ITK and dcm2niix do), ties by
// Instance Number. Each volume of a multi-volume stack is ordered alone, in
// its place among the slices; grouping has already given every volume one
// slice per plane (VLVolumeSplit), and the geometry is volume 0's. The z
// spacing is the median distance between neighbouring planes; when distances
// differ from it by more than 1 % the order stays, the median is used and one
// line says so. Positions that drift sideways from the normal (gantry tilt)
// are reported, not resampled.
//
// Otherwise (a position or orientation missing, not finite, or absurd) each
// volume keeps instance-number order and Spacing Between Slices, or 1 mm.

#include "VLStack.h"

class VLStackOrder {
public:
    // Positions beyond 100 m from the origin are taken as broken headers.
    static constexpr double absurdPosition = 1e5;
    // Neighbouring planes closer than this are one plane.
    static constexpr double samePlane = 1e-3;
    static constexpr double spacingTolerance = 0.01;
    // Sideways drift per mm along the normal above which a stack counts as tilted.
    static constexpr double tiltTolerance = 1e-3;

    static void arrange(VLStack &stack);

    static bool usablePosition(const VLHeaderRecord &record);

private:
    static bool canOrderByPosition(const VLStack &stack);
    static void arrangeByPosition(VLStack &stack);
    static void arrangeByInstance(VLStack &stack);
    static void setPixelSpacing(VLStack &stack);
};
