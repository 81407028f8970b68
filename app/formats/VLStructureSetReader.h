#pragma once

// Reads an RT Structure Set through DCMTK's RT module: its regions of
// interest (Structure Set ROI Sequence: number and name), their colours (the
// Recommended Display CIELab Value where given, else ROI Display Color, both
// from the file, else the palette colour of the number) and their contours
// (ROI Contour Sequence: Contour Geometric Type, and Contour Data as LPS
// points in mm).
//
// A contour's points are the values its Contour Data holds, so their number
// is bounded by the file; Number of Contour Points is only compared with it,
// and a contour whose count lies is read as its data says, with a log line.
// Contours whose points do not lie in one plane are kept (they are drawn
// projected), with one log line per region that has any.

#include "VLOverlay.h"
#include "VLResult.h"

class VLOpenedDicom;

class VLStructureSetReader {
public:
    // How far (mm) a point may lie off its contour's plane and still count as in it.
    static constexpr double coplanarTolerance = 0.01;

    static VLResult<VLOverlay> read(VLOpenedDicom &file);
};
