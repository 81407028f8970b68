#pragma once

// Turns the images of one stack into volumes: images at a repeated position
// (projections on the normal within VLStackOrder::samePlane) belong to
// different volumes, told apart by the first dimension on this list whose
// values every image has and no two images at one position share:
//
//   Temporal Position Index, Stack ID, Dimension Index Values (enhanced
//   objects' Frame Content); Temporal Position Identifier; Trigger Time
//   (phases); Echo Number, then Echo Time; b-value and gradient (diffusion);
//   Acquisition Number; Acquisition Time, then Content Time; else instance
//   order, which always tells them apart.
//
// Missing or conflicting values thus fall down the list; no image is dropped.
// When the values are shared across positions (phase 3 at every position)
// an image joins the volume of its value, so a missing image leaves a gap
// rather than shifting the volumes after it; otherwise (times that differ
// from slice to slice) the k-th image of a position in value order joins
// volume k. Volumes follow their value, diffusion volumes their acquisition
// order. Two images at one position with the same values on every dimension
// both stay, the second in the next volume, and a line names them.
//
// Every volume must cover the same positions. The volumes of the most
// common set of positions (weighted by its size) form the stack; the others
// form a stack of their own, split again the same way, with one log line.
//
// A stack whose positions or orientations cannot be used (missing, not
// finite, absurd), or without a repeated position, stays one volume.

#include "VLStack.h"

#include <vector>

class VLVolumeSplit {
public:
    // The stack, then the stacks of any volumes left over; slices volume-major.
    static std::vector<VLStack> split(VLStack stack);

    // The axis as the command line writes it: "none", "time", "phase", ...
    static const char *name(VLStack::VolumeAxis axis);
};
