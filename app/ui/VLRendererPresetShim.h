/*
 * Keeps the preset state on the renderer itself as named properties and reads it back from there,
 * while level and width go through the renderer's own window calls. Blend and shading are stored
 * beside the preset, so a later change to either shows in the preset read back.
 */
#pragma once

// TEMPORARY: stands in for the 3D renderer's preset, blend, shading and
// frame-time calls until they are merged; removed then.

#include "VLRenderer3D.h"
#include "VLTransferFunction.h"

#include <QVariant>

namespace VLRendererPresets {

inline void setPreset(VLRenderer3D &renderer, const VLTransferFunction &preset)
{
    renderer.setProperty("shimPreset", QVariant::fromValue(preset));
    renderer.setProperty("shimBlend", static_cast<int>(preset.blend));
    renderer.setProperty("shimShading", preset.shading.enabled);
    // The casts drop the fraction: a level of 40.7 is set as 40.
    renderer.setWl(static_cast<qint64>(preset.level));
    renderer.setWw(static_cast<qint64>(preset.width));
}

inline VLTransferFunction preset(const VLRenderer3D &renderer)
{
    // Default-constructed when no preset was set. The stored copy may lag behind later calls, so
    // blend, shading and window are laid over it from their current values.
    VLTransferFunction current = renderer.property("shimPreset").value<VLTransferFunction>();
    current.blend = static_cast<VLBlendMode>(renderer.property("shimBlend").toInt());
    current.shading.enabled = renderer.property("shimShading").toBool();
    return current.windowed(static_cast<double>(renderer.wl()), static_cast<double>(renderer.ww()));
}

inline void setBlend(VLRenderer3D &renderer, VLBlendMode mode) { renderer.setProperty("shimBlend", static_cast<int>(mode)); }
inline VLBlendMode blend(const VLRenderer3D &renderer) { return static_cast<VLBlendMode>(renderer.property("shimBlend").toInt()); }
inline void setShading(VLRenderer3D &renderer, bool on) { renderer.setProperty("shimShading", on); }
inline bool shading(const VLRenderer3D &renderer) { return renderer.property("shimShading").toBool(); }
inline void setTargetFrameMs(VLRenderer3D &renderer, double ms) { renderer.setProperty("shimTargetFrameMs", ms); }

} // namespace VLRendererPresets
