#pragma once

// vlview --snapshot OUT.png --layout 1x1|1x2|2x1|2x2|1x3|3x1
//        --viewport UID[:STACK] [--viewport UID[:STACK]]... [--link] [--slice Z]
//        [--wl L] [--ww W] [--size WxH] [PATH...]
//
// Side-by-side viewports drawn offscreen into one PNG: the stacks named by
// --viewport (a Series Instance UID and the stack within it, 0 unless said)
// fill the layout's cells in reading order, rows first, each drawn as the
// single view's picture is (VLPictureRenderer) with its corner texts,
// patient directions and scale bar; cells without a --viewport stay empty.
// The stacks are looked for in every PATH (folders may hold several studies).
//
// --slice sets the first viewport's slice; the others show the same index
// (clamped to their own slices), or with --link the slice nearest the first
// one's plane when they share its frame of reference and lie parallel to it,
// and then the first viewport's plane is drawn across the others that cut it.
// --wl and --ww set every viewport's window.
//
// Prints one JSON line: file, view (the layout), width, height, the first
// viewport's wl and ww (null when it is empty), and viewports: one object per
// cell in reading order with series, stack, slice and position (the LPS
// centre of the slice shown, mm), or null for an empty cell.

#include "VLSnapshotCommand.h"

class VLViewportSnapshot {
public:
    // Inside a QGuiApplication; the exit status: 0 written; 1 OpenGL 3.3
    // unavailable, a stack not found (the stacks found are listed), not
    // opened or not drawn, or the file not written; 2 a slice outside the
    // first viewport's.
    static int draw(const VLSnapshotCommand::Options &options);
};
