#pragma once

// Turns the record of a multi-frame file into one record per frame, so that
// grouping, spatial ordering and the stack load treat a frame like a slice of
// its own file.
//
// An enhanced object (with functional groups) gives each frame the position,
// orientation and pixel spacing of its groups; the frames of one plane and
// size then order in space like single files do, and each frame carries its
// own type and dimension values (VLDimensionValues) so that frames of
// another type, or at a repeated position, become stacks and volumes. When
// some frames lack a position the stack keeps the frames' order in the file
// (logged). Frames that all lie in one plane (a cine loop of one slice), and
// frames of objects without functional groups (ultrasound, angiography,
// nuclear medicine, secondary capture), have no position: they form a stack
// of frames in file order.
//
// Before any record is made the pixel data must hold every frame Number of
// Frames promises (a fragment per frame when compressed): the count sizes the
// records here and the volume later.

#include "VLHeaderRecord.h"

#include <string>
#include <vector>

class DcmDataset;
class DcmItem;

class VLMultiFrameScan {
public:
    // The file's frames in file order; false, with the reason, when the file
    // is refused. file.numberOfFrames must be above one.
    static bool expand(const VLHeaderRecord &file, std::vector<VLHeaderRecord> &frames, std::string *failure);

    // An empty text when the pixel data holds the frames the record promises,
    // else why not.
    static std::string checkPixelData(DcmDataset &dataset, const std::string &syntax, const VLHeaderRecord &file);

private:
    static std::vector<VLHeaderRecord> framesOf(DcmItem &dataset, const VLHeaderRecord &file);
    static void placeFrames(std::vector<VLHeaderRecord> &frames, bool enhanced);
};
