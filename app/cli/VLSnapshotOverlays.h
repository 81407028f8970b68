#pragma once

// What a snapshot draws over its stack, from the command line: the stack
// --fuse names (found among the stacks of PATH, opened as the browser opens
// it) with --fuse-lut, --fuse-opacity and --fuse-window, and each --overlay
// file read as File ▸ Open Overlay… reads it. Everything is checked before
// anything is drawn: a stack or file that cannot be opened, or that does not
// overlap the stack shown, is refused with exit status 1 and the reason.

#include "VLViewOverlays.h"
#include "VLVolumeSource.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class VLSnapshotOverlays {
public:
    struct Request {
        std::optional<std::string> fuse; // UID or UID:STACK
        std::optional<VLFusionLut> lut;
        std::optional<float> opacity;              // 0 … 1
        std::optional<std::array<double, 2>> window; // level, width in the fused stack's units
        std::vector<std::string> overlays;           // files

        bool any() const { return fuse || !overlays.empty(); }
        // --fuse-* without --fuse; empty when none.
        std::string stray() const;
    };

    // A number from 0 to 1, or a percentage from 0% to 100%.
    static bool parseOpacity(const std::string &text, float &opacity);
    // L,W: finite numbers, the width above 0.
    static bool parseWindow(const std::string &text, std::array<double, 2> &window);

    // The overlays for a snapshot of base, found in paths; the exit status,
    // 0 with overlays filled, else 1 with the reason said.
    static int build(const Request &request, const std::vector<std::string> &paths, const VLOpenedVolume &base,
                     VLViewOverlays &overlays);

private:
    static int fuse(const Request &request, const std::vector<std::string> &paths, const VLOpenedVolume &base,
                    VLViewOverlays &overlays);
    static int readOverlay(const std::string &file, const VLOpenedVolume &base, VLViewOverlays &overlays);
};
