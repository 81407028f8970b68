#pragma once

// A volume-rendering preset: how samples (in the volume's units, HU for CT)
// become colour and opacity, how rays combine them (the blend mode) and
// whether composite rays are lit. Colour and opacity are piecewise linear
// between their points and constant beyond the first and last.
//
// The points were drawn for a reference window (level, width). The 3D view's
// right-drag window level and width move and stretch them: a point at value
// v is used at wl + (v − level) × ww / width, so the two built-in tables of
// the first system behave exactly as before (their reference window is the
// one the 3D view opens with).
//
// Opacity is per millimetre of ray: the ray caster corrects it for its step,
// 1 − (1 − α)^(step / 1 mm), so a preset looks the same at every step.

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class VLBlendMode { composite = 0, maximum = 1, minimum = 2, mean = 3 };

struct VLColourPoint {
    double value = 0.0;
    glm::vec3 colour{0.0f}; // 0 … 1 each

    bool operator==(const VLColourPoint &) const = default;
};

struct VLOpacityPoint {
    double value = 0.0;
    float opacity = 0.0f; // 0 … 1, per millimetre of ray

    bool operator==(const VLOpacityPoint &) const = default;
};

struct VLShading {
    bool enabled = false;
    float ambient = 0.3f;
    float diffuse = 0.7f;
    float specular = 0.2f;
    float shininess = 16.0f;

    bool operator==(const VLShading &) const = default;
};

class VLTransferFunction {
public:
    std::string name;
    VLBlendMode blend = VLBlendMode::composite;
    double level = 0.0; // the reference window the points were drawn for
    double width = 1.0;
    std::vector<VLColourPoint> colours;   // sorted by value, no duplicates
    std::vector<VLOpacityPoint> opacities; // sorted by value, no duplicates
    VLShading shading;

    bool operator==(const VLTransferFunction &) const = default;

    // Why this preset cannot be used ("no colour points", "opacity points are
    // not in increasing order", "opacity 1.5 outside 0 … 1", "width 0"…);
    // empty when it can.
    std::string problem() const;

    // The points moved and stretched for the window (wl, ww); the reference
    // window becomes (wl, ww).
    VLTransferFunction windowed(double wl, double ww) const;

    // rgb and opacity per millimetre at a value.
    glm::vec4 at(double value) const;
    // entries samples of at() evenly from low to high (both included), for a
    // lookup texture.
    std::vector<glm::vec4> table(double low, double high, int entries) const;
    // Whether any value in low … high has an opacity above zero: a brick of
    // the volume whose samples all lie there can be skipped when not.
    bool visibleBetween(double low, double high) const;
    // The largest opacity per millimetre of any value in low … high.
    float maxOpacityBetween(double low, double high) const;

    static const char *blendName(VLBlendMode mode); // "composite", "max", "min", "mean"
    static std::optional<VLBlendMode> blendNamed(std::string_view name);
};
