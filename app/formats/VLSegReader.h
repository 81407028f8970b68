#pragma once

// Reads a DICOM Segmentation, binary or fractional, into label volumes.
//
// The segments come from the Segment Sequence (number, label, and the
// Recommended Display CIELab Value where given, else the palette colour of
// the number); each frame is placed by its functional groups (see
// VLSegFrames), or through the image it was derived from when it gives no
// position (looked up among the files of the segmentation's folder), and is
// otherwise refused. The frames fill a grid of their own (VLSegGrid), and
// segments that overlap go into separate volumes (VLSegmentLayers).
//
// Rows × Columns × Number of Frames at Bits Allocated is checked against the
// length of the Pixel Data and the size of the file before anything is read
// or allocated for it. The frames are read straight from the Pixel Data: one
// pass over packed bits, not one decoded image per frame.

#include "VLOverlay.h"
#include "VLResult.h"

class VLOpenedDicom;

class VLSegReader {
public:
    static VLResult<VLOverlay> read(VLOpenedDicom &file);
};
