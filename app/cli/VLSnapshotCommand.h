#pragma once

#include "VLMprState.h"
#include "VLSnapshotOverlays.h"
#include "VLTransferFunction.h"
#include "VLViewportLayout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// vlview --snapshot OUT.png [--snapshot-3d OUT3D.png] [--size WxH] [--slice Z]
//        [--wl L] [--ww W] [--rot X,Y,Z] [--zoom F]
//        [--cut XLO,XHI,YLO,YHI,ZLO,ZHI] [--clut 0|1] [--data RAW]
//        [--series UID[:STACK]] [--volume N] [--layout single|mpr] [--plane axial|coronal|sagittal]
//        [--index N] [--slab max|min|mean:MM] [--crosshair]
//        [--preset NAME] [--blend composite|max|min|mean] [--shade 0|1]
//        [--fuse UID[:STACK]] [--fuse-lut hot|rainbow|grey|labels] [--fuse-opacity A]
//        [--fuse-window L,W] [--overlay FILE]... [PATH]
// vlview --snapshot OUT.png --layout 1x1|1x2|2x1|2x2|1x3|3x1 [--viewport UID[:STACK]]...
//        [--link] [--slice Z] [--wl L] [--ww W] [--size WxH] [PATH...]
//
// Loads PATH the way the viewer does (the sample volume without PATH; in a
// folder its preferred stack, or the one --series names; volume N of a stack
// of several, its acquired slices as the 2D view shows them), draws
// one frame of the 2D renderer, and with --snapshot-3d one frame of a 3D
// renderer handed the same volume as opening the 3D viewer would, offscreen
// into framebuffers of the given size (800x600 unless said), and writes PNGs.
// The options override the renderers' state after loading: --slice, --wl and
// --ww the 2D view's, --wl and --ww also the 3D view's, and --rot (radians),
// --zoom, --cut (lower and upper cut per axis, texture coordinates) and --clut
// the 3D view's. --preset chooses the 3D view's preset (at its own window
// unless --wl and --ww say otherwise; the default preset without it), --blend
// its blend mode and --shade turns its shading on or off. Prints one JSON
// line per picture written.
//
// --layout mpr draws the multi-planar layout instead of the 2D view: the
// axial, coronal and sagittal panes side by side in the framebuffer. --plane
// draws one such pane over the whole framebuffer, with its plane through
// stored index N (--index) along the plane's index axis (axial z, coronal y,
// sagittal x; the middle slice without --index). --slab gathers a slab of MM
// millimetres (maximum, minimum or mean) around the plane(s); --crosshair
// paints the crosshair lines. Both draw with the multi-planar view's own
// drawing path; --wl and --ww set their window.
//
// --fuse draws another stack of PATH over the 2D view or every multi-planar
// pane, resampled by patient coordinates, in its colour table (--fuse-lut,
// hot iron unless said), opacity (--fuse-opacity, 0 to 1 or 0% to 100%, 50%
// unless said) and window (--fuse-window, level and width in the fused
// stack's own units; its own window unless said). --overlay draws a label
// map, segmentation or structure set over them. A fused stack or overlay that
// does not overlap the stack shown is refused (see VLSnapshotOverlays).
//
// A layout of rows × columns draws side-by-side viewports instead (see
// VLViewportSnapshot): each --viewport fills the next one in reading order.
class VLSnapshotCommand {
public:
    struct Options {
        std::string out;
        std::optional<std::string> out3D;
        int width = 800;
        int height = 600;
        std::optional<int32_t> slice;
        std::optional<int64_t> wl;
        std::optional<int64_t> ww;
        std::optional<std::array<float, 3>> rot;
        std::optional<float> zoom;
        std::optional<std::array<float, 6>> cut;
        std::optional<int64_t> clut;
        std::optional<std::string> data;
        std::optional<std::string> series; // UID or UID:STACK
        size_t volume = 0;                 // of a stack of several, from 0
        std::optional<std::string> path;
        bool mprLayout = false;
        std::optional<VLPlane> plane;
        std::optional<int64_t> index;
        std::optional<VLSlab> slab;
        bool crosshair = false;
        std::optional<std::string> preset;
        std::optional<VLBlendMode> blend;
        std::optional<bool> shade;
        // Side-by-side viewports: their layout, the stacks they show in
        // reading order (UID or UID:STACK), and whether they scroll together.
        std::optional<VLViewportLayout> viewportLayout;
        std::vector<std::string> viewports;
        bool link = false;
        // Every PATH given; several only with a viewport layout.
        std::vector<std::string> paths;
        // --fuse, --fuse-lut, --fuse-opacity, --fuse-window and --overlay.
        VLSnapshotOverlays::Request overlays;
    };

    // The arguments after --snapshot; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Inside a QGuiApplication; the process exit status: 0 written, 1 OpenGL
    // 3.3 unavailable, nothing usable loaded, no 3D view for this volume, a
    // fused stack or overlay that cannot be opened or does not overlap, or a
    // file not written, 2 a slice or index outside the volume.
    static int draw(const Options &options);
};
