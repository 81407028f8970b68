/*
 * Turns a snapshot's overlay options into the VLViewOverlays drawn over its base volume. The two
 * text parsers check option values and write them through an out parameter. build then clears the
 * result, adds the fusion if one is named and appends the overlay files in the order given. Each
 * step returns 0 to go on, and the first other status is handed up unchanged. The fused stack and
 * each overlay are compared with the extent of base's grid volume before they are stored, so base
 * must be opened first.
 */
#include "VLSnapshotOverlays.h"

#include "VLCommandVolume.h"
#include "VLLog.h"
#include "VLOverlapCheck.h"
#include "VLOverlayReader.h"
#include "VLViewportStacks.h"
#include "VLVolumeFrame.h"

#include <glm/common.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

int fail(int status, const std::string &message) { return VLCommandVolume::fail(status, message); }

bool parseDouble(const std::string &text, double &value)
{
    // The number must fill the whole text: "0.5x" stops at the x and is refused, and so is an
    // empty text. from_chars also reads "inf" and "nan", which is why isfinite is tested as well.
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && std::isfinite(value);
}


} // namespace

std::string VLSnapshotOverlays::Request::stray() const
{
    // The checks run in a fixed order and stop at the first hit, so with several stray options
    // only one is named.
    if (fuse)
        return {};
    if (lut)
        return "--fuse-lut";
    if (opacity)
        return "--fuse-opacity";
    if (window)
        return "--fuse-window";
    return {};
}

bool VLSnapshotOverlays::parseOpacity(const std::string &text, float &opacity)
{
    // "50%" is read as 50 and divided by 100 to give 0.5. A lone "%" leaves an empty text, which
    // parseDouble refuses.
    const bool percent = !text.empty() && text.back() == '%';
    double value = 0;
    if (!parseDouble(percent ? text.substr(0, text.size() - 1) : text, value))
        return false;
    value = percent ? value / 100.0 : value;
    // Written before the range is tested: "150%" stores 1.5 and returns false, so use opacity only
    // when the result is true.
    opacity = float(value);
    return value >= 0.0 && value <= 1.0;
}

bool VLSnapshotOverlays::parseWindow(const std::string &text, std::array<double, 2> &window)
{
    // Splits at the first comma: "40,400" gives level 40 and width 400, while "40,400,1" leaves
    // "400,1" for the width and is refused. window[0] may already be changed when the result is
    // false.
    const size_t comma = text.find(',');
    return comma != std::string::npos && parseDouble(text.substr(0, comma), window[0]) &&
           parseDouble(text.substr(comma + 1), window[1]) && window[1] > 0.0;
}

int VLSnapshotOverlays::build(const Request &request, const std::vector<std::string> &paths,
                              const VLOpenedVolume &base, VLViewOverlays &overlays)
{
    // Starts from nothing, so a reused object keeps no earlier overlays. After a failure it may
    // hold the fusion or the files read so far; use it only when 0 is returned.
    overlays = {};
    if (request.fuse)
        if (const int status = fuse(request, paths, base, overlays))
            return status;
    for (const std::string &file : request.overlays)
        if (const int status = readOverlay(file, base, overlays))
            return status;
    return 0;
}

int VLSnapshotOverlays::fuse(const Request &request, const std::vector<std::string> &paths,
                             const VLOpenedVolume &base, VLViewOverlays &overlays)
{
    const std::string &named = *request.fuse;
    if (paths.empty())
        return fail(1, "no stack " + named + " to fuse: no PATH was given to find it in");
    const VLViewportStacks stacks = VLViewportStacks::scan(paths);
    const std::optional<VLSeriesChoice> choice = VLSeriesChoice::parse(named);
    // A name that does not parse and a stack that is not there end the same way, with the listing
    // of what was found.
    const std::optional<VLViewportStacks::Found> found = choice ? stacks.find(*choice) : std::nullopt;
    if (!found) {
        std::string listing = stacks.listing();
        if (!listing.empty() && listing.back() == '\n')
            listing.pop_back();
        return fail(1, "no stack " + named + " to fuse among the stacks found:\n" + listing);
    }
    VLOpenResult opened = VLViewportStacks::open(*found);
    if (!opened.ok())
        return fail(1, named + ": " + opened.failure().reason);
    const VLOpenedVolume &fused = opened.value();
    // A returned text is the reason to stop; no text means the two extents may be fused.
    if (const std::optional<std::string> refusal =
            VLOverlapCheck::refusal("The fused stack " + named, VLOverlapCheck::extentOf(*fused.gridVolume()),
                                    VLOverlapCheck::extentOf(*base.gridVolume())))
        return fail(1, *refusal);

    VLFusion fusion;
    fusion.volume = fused.gridVolume();
    fusion.seriesUID = choice->seriesUID;
    // choice has a value here, since found is set only through it. A name without a stack number
    // means stack 0.
    fusion.stack = choice->stack.value_or(0);
    fusion.modality = fused.modality;
    fusion.lut = request.lut.value_or(VLFusionLut::Hot);
    fusion.opacity = request.opacity.value_or(0.5f);
    // Without --fuse-window, the window the stack opens with on its own, in its units.
    const VLValueMap map = fusion.volume->valueMap().isUsable() ? fusion.volume->valueMap() : VLValueMap{};
    // The level goes through the whole value map, but a width is a difference, so only the slope
    // applies to it. With a slope of -2, a ww of 400 becomes 800; abs keeps the width positive.
    fusion.level = request.window ? (*request.window)[0] : map.value(double(fused.window.wl));
    fusion.width = request.window ? (*request.window)[1] : std::abs(double(fused.window.ww) * map.slope);
    const std::string fusedFrame = VLViewportStacks::identityOf(found->stack()).frameOfReferenceUID;
    // A base opened without a DICOM stack has no headers to ask, so its frame counts as the empty
    // string.
    const std::string baseFrame = base.stack ? VLViewportStacks::identityOf(*base.stack).frameOfReferenceUID : "";
    fusion.sameFrameOfReference = fusedFrame == baseFrame;
    // Another frame of reference only warns and is recorded in the fusion; it does not stop the
    // snapshot.
    if (!fusion.sameFrameOfReference)
        vlWarn("The fused stack %s has another frame of reference than the stack shown: the two may not be "
               "registered.",
               named.c_str());
    overlays.fusion = std::move(fusion);
    return 0;
}

int VLSnapshotOverlays::readOverlay(const std::string &file, const VLOpenedVolume &base, VLViewOverlays &overlays)
{
    VLResult<VLOverlay> read = VLOverlayReader::read(file);
    if (!read.ok())
        return fail(1, file + ": " + read.failure().reason);
    auto overlay = std::make_shared<const VLOverlay>(std::move(read.value()));
    if (const std::optional<std::string> refusal =
            VLOverlapCheck::refusal("The overlay " + file, VLOverlapCheck::extentOf(*overlay),
                                    VLOverlapCheck::extentOf(*base.gridVolume())))
        return fail(1, *refusal);
    VLOverlayDisplay display;
    // The pointer is moved here, so the overlap check above has to come first.
    display.overlay = std::move(overlay);
    overlays.overlays.push_back(std::move(display));
    return 0;
}
