/*
 * Holds the drawn overlays in one structure and tells listeners when it changes. The setters bring
 * their input into range, compare it with what is stored and return without a signal when nothing
 * would differ; replacing the fusion or adding an overlay is not compared. The state is written
 * before any signal goes out, and the narrower signals (fusion, overlay list) come before the
 * general changed(), so a listener that reads back during a signal sees the new values.
 */
#include "VLViewOverlayState.h"

#include <algorithm>

VLViewOverlayState::VLViewOverlayState(QObject *parent) : QObject(parent) {}

void VLViewOverlayState::setFusion(VLFusion fusion)
{
    overlays_.fusion = std::move(fusion);
    changeFusion();
}

void VLViewOverlayState::clearFusion()
{
    if (!overlays_.fusion)
        return;
    overlays_.fusion.reset();
    changeFusion();
}

void VLViewOverlayState::setFusionVisible(bool visible)
{
    if (!overlays_.fusion || overlays_.fusion->visible == visible)
        return;
    overlays_.fusion->visible = visible;
    changeFusion();
}

void VLViewOverlayState::setFusionOpacity(float opacity)
{
    // Clamped before the comparison: asking for 1.7 while the opacity is already 1.0 compares
    // equal and sends nothing.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (!overlays_.fusion || overlays_.fusion->opacity == opacity)
        return;
    overlays_.fusion->opacity = opacity;
    changeFusion();
}

void VLViewOverlayState::setFusionLut(VLFusionLut lut)
{
    if (!overlays_.fusion || overlays_.fusion->lut == lut)
        return;
    overlays_.fusion->lut = lut;
    changeFusion();
}

void VLViewOverlayState::setFusionWindow(double level, double width)
{
    // The floor comes before the comparison, so a width of 0.4 against a stored 1.0 at the same
    // level is no change.
    width = std::max(width, 1.0);
    if (!overlays_.fusion || (overlays_.fusion->level == level && overlays_.fusion->width == width))
        return;
    overlays_.fusion->level = level;
    overlays_.fusion->width = width;
    changeFusion();
}

void VLViewOverlayState::changeFusion()
{
    emit fusionChanged();
    emit changed();
}

void VLViewOverlayState::addOverlay(std::shared_ptr<const VLOverlay> overlay)
{
    if (!overlay)
        return;
    VLOverlayDisplay display;
    display.overlay = std::move(overlay);
    overlays_.overlays.push_back(std::move(display));
    emit overlayListChanged();
    emit changed();
}

VLSegmentDisplay *VLViewOverlayState::segmentDisplay(size_t overlay, uint32_t value)
{
    if (overlay >= overlays_.overlays.size())
        return nullptr;
    // The pointer leads into an element of the overlay list; use it at once, since adding or
    // removing overlays can leave it dangling.
    return &overlays_.overlays[overlay].segments[value];
}

void VLViewOverlayState::setOverlayVisible(size_t overlay, bool visible)
{
    if (overlay >= overlays_.overlays.size() || overlays_.overlays[overlay].visible == visible)
        return;
    overlays_.overlays[overlay].visible = visible;
    emit changed();
}

void VLViewOverlayState::removeOverlays()
{
    if (overlays_.overlays.empty())
        return;
    overlays_.overlays.clear();
    emit overlayListChanged();
    emit changed();
}

void VLViewOverlayState::setSegmentVisible(size_t overlay, uint32_t value, bool visible)
{
    VLSegmentDisplay *display = segmentDisplay(overlay, value);
    if (!display || display->visible == visible)
        return;
    display->visible = visible;
    emit changed();
}

void VLViewOverlayState::setSegmentOpacity(size_t overlay, uint32_t value, float opacity)
{
    VLSegmentDisplay *display = segmentDisplay(overlay, value);
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (!display || display->opacity == opacity)
        return;
    display->opacity = opacity;
    emit changed();
}

void VLViewOverlayState::clear()
{
    if (overlays_.empty())
        return;
    // Both flags are read before the reset below, which would otherwise make them false and lose
    // the narrower signals.
    const bool hadFusion = overlays_.fusion.has_value();
    const bool hadOverlays = !overlays_.overlays.empty();
    overlays_ = {};
    if (hadFusion)
        emit fusionChanged();
    if (hadOverlays)
        emit overlayListChanged();
    emit changed();
}
