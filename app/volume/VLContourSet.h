#pragma once

// The contours of an RT Structure Set: for each region of interest, its
// planar polygons as points in patient space (LPS, mm).

#include "VLSegment.h"

#include <array>
#include <vector>

struct VLContour {
    std::vector<std::array<double, 3>> points;
    bool closed = true; // CLOSED_PLANAR; OPEN_PLANAR and POINT are drawn open
};

struct VLContourRoi {
    VLSegment segment;
    std::vector<VLContour> contours;
};

struct VLContourSet {
    std::vector<VLContourRoi> rois;
};
