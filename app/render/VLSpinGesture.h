#pragma once

// Whether the 3D view goes on turning after the left button lets go, and at
// what quality, without any GPU object.
//
// While the button is held the view turns with the hand. A release made while
// the hand still moves (a flick: the last movement came at most flickWindowMs
// before the release, at flickSpeed or faster) leaves it spinning at that
// movement per frame until the next press. A release at rest stops it and
// asks for one full-quality frame, so the picture left on screen is never
// the reduced one of the drag.
//
// Times are the input events' own timestamps in milliseconds, so the outcome
// depends on the events alone and not on when frames happen to be drawn.

#include "VLMouseDeltas.h"

#include <cstdint>
#include <optional>

class VLSpinGesture {
public:
    static constexpr double flickWindowMs = 80.0;
    // Logical pixels per millisecond (200 per second).
    static constexpr double flickSpeed = 0.2;

    void pressed(uint64_t ms);
    // One movement of the held button, in logical pixels.
    void moved(uint64_t ms, double dx, double dy);
    // The button let go; true when the view spins on.
    bool released(uint64_t ms);
    // Ends a spin from outside (a new volume, a chosen view).
    void stop();

    bool dragging() const { return dragging_; }
    bool spinning() const { return spinning_; }
    // True once after a release at rest: the frame that reads it is drawn at
    // full quality.
    bool takeFullFrameRequest();

    // The view's mouse values as a frame applies them: the left drag's
    // movement turns the volume only while the button is held or the view
    // spins.
    VLMouseDeltas frameDeltas(VLMouseDeltas view) const;

    // Whether the next spinning frame is drawn at full quality: when the
    // cost of one, measured or foretold by the last frame, fits the frame
    // budget with the margin the reduced frames aim for; the first one is
    // when no frame was timed yet.
    bool fullQualitySpinFrame(double targetMs) const;
    // How long a frame took. A reduced one (scale of a side, stepFactor
    // times the step) foretells a full one: the time grows with the pixels
    // and the samples along each ray.
    void frameTook(double ms, double scale = 1.0, double stepFactor = 1.0);

    // The share of the budget a full spinning frame may take.
    static constexpr double budgetShare = 0.85;

private:
    bool dragging_ = false;
    bool spinning_ = false;
    bool fullFrameRequested_ = false;
    std::optional<uint64_t> lastMove_;
    double lastSpeed_ = 0.0;
    std::optional<double> fullFrameMs_;
};
