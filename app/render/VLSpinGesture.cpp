/*
 * Turns press, move and release events into a dragging or spinning state, and frame timings into a
 * choice of quality. Each move stores its speed and time; the release weighs the last of them and
 * either starts the spin or asks for a full frame. The measured cost outlives a press, so later
 * spins start with an estimate.
 */
#include "VLSpinGesture.h"

#include <cmath>

void VLSpinGesture::pressed(uint64_t)
{
    dragging_ = true;
    spinning_ = false;
    fullFrameRequested_ = false;
    // Without this, a click with no movement could be judged by the previous drag's last move.
    lastMove_.reset();
    lastSpeed_ = 0.0;
}

void VLSpinGesture::moved(uint64_t ms, double dx, double dy)
{
    if (!dragging_)
        return;
    // Events stamped alike (or out of order) count as one millisecond apart:
    // a movement never has an infinite speed.
    const double elapsed = lastMove_ && ms > *lastMove_ ? double(ms - *lastMove_) : 1.0;
    const double distance = std::hypot(dx, dy);
    lastSpeed_ = std::isfinite(distance) ? distance / elapsed : 0.0;
    lastMove_ = ms;
}

bool VLSpinGesture::released(uint64_t ms)
{
    if (!dragging_)
        return spinning_;
    dragging_ = false;
    const bool recent = lastMove_ && (ms <= *lastMove_ || double(ms - *lastMove_) <= flickWindowMs);
    // A last move of 6 pixels in 20 ms has speed 0.3 and spins on; 2 pixels in 20 ms gives 0.1 and
    // rests.
    spinning_ = recent && lastSpeed_ >= flickSpeed;
    fullFrameRequested_ = !spinning_;
    return spinning_;
}

void VLSpinGesture::stop()
{
    if (spinning_)
        fullFrameRequested_ = true;
    spinning_ = false;
}

bool VLSpinGesture::takeFullFrameRequest()
{
    const bool requested = fullFrameRequested_;
    fullFrameRequested_ = false;
    return requested;
}

VLMouseDeltas VLSpinGesture::frameDeltas(VLMouseDeltas view) const
{
    if (!dragging_ && !spinning_)
        view.deltaX = view.deltaY = 0;
    return view;
}

bool VLSpinGesture::fullQualitySpinFrame(double targetMs) const
{
    return !fullFrameMs_ || *fullFrameMs_ <= budgetShare * targetMs;
}

void VLSpinGesture::frameTook(double ms, double scale, double stepFactor)
{
    if (!std::isfinite(ms) || ms < 0.0 || !(scale > 0.0) || !(stepFactor > 0.0))
        return;
    // A 10 ms frame at half the side and twice the step foretells 10 × 2 / 0.25 = 80 ms.
    fullFrameMs_ = ms * stepFactor / (scale * scale);
}
