/*
 * Turns pointer presses, moves and releases into measurements, and keeps the finished ones with
 * one selected index, −1 for none. A press with nothing pending selects a measurement near the
 * pointer or starts a new one, whose last point then follows the pointer. Further presses, or the
 * release of a drag, fix points until the kind has enough; the pending measurement then joins the
 * list and becomes the selection.
 */
#include "VLMeasurementTool.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

double segmentDistance(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p)
{
    const glm::dvec2 ab = b - a;
    const double lengthSquared = glm::dot(ab, ab);
    // Clamping keeps the nearest point on the segment: from (0, 0) to (10, 0), the point (13, 4)
    // gives t = 1.3, clamped to 1, and distance 5. A segment of no length measures to a.
    const double t = lengthSquared > 0.0 ? std::clamp(glm::dot(p - a, ab) / lengthSquared, 0.0, 1.0) : 0.0;
    return glm::length(p - (a + t * ab));
}

// The ellipse's outline as a closed polygon fine enough for a pointer.
double ellipseDistance(glm::dvec2 cornerA, glm::dvec2 cornerB, glm::dvec2 p)
{
    // Steps of 5°: at a radius of 100 pixels the polygon strays from the curve by about 0.1 pixel.
    constexpr int sides = 72;
    const glm::dvec2 centre = 0.5 * (cornerA + cornerB);
    const glm::dvec2 radii = 0.5 * glm::abs(cornerB - cornerA);
    double nearest = std::numeric_limits<double>::infinity();
    glm::dvec2 previous = centre + glm::dvec2(radii.x, 0.0);
    for (int i = 1; i <= sides; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / sides;
        const glm::dvec2 next = centre + radii * glm::dvec2(std::cos(angle), std::sin(angle));
        nearest = std::min(nearest, segmentDistance(previous, next, p));
        previous = next;
    }
    return nearest;
}

size_t pointsOf(VLMeasurementKind kind)
{
    return kind == VLMeasurementKind::angle ? 3 : 2;
}

} // namespace

void VLMeasurementTool::setKind(VLMeasurementKind kind)
{
    // Must come before the change: a pending measurement carries the old kind, while placePoint
    // counts its points by kind_.
    cancel();
    kind_ = kind;
}

bool VLMeasurementTool::press(const VLPaneMapping &pane, glm::dvec2 pixel)
{
    pressPixel_ = pixel;
    pressed_ = true;
    dragged_ = false;
    // Tested before the hit search, so an angle's next point can land on an existing measurement
    // without selecting it.
    if (pending_)
        return placePoint(pixel);
    if (const std::optional<size_t> near = hit(measurements_, pane, pixel)) {
        // Selecting is the whole click: no new measurement starts under it.
        pressed_ = false;
        select(int(*near));
        return true;
    }
    selected_ = -1;
    start(pane, pixel);
    return true;
}

bool VLMeasurementTool::move(glm::dvec2 pixel)
{
    if (!pending_)
        return false;
    // Stays set once the threshold is passed, so a drag that returns to its start is still a drag.
    if (pressed_ && glm::length(pixel - pressPixel_) >= dragThreshold)
        dragged_ = true;
    follow(pixel);
    return true;
}

bool VLMeasurementTool::release(glm::dvec2 pixel)
{
    // Also the path after a press that selected something or placed the final point: both clear
    // pressed_, so their release does nothing.
    if (!pressed_ || !pending_) {
        pressed_ = false;
        return false;
    }
    pressed_ = false;
    if (glm::length(pixel - pressPixel_) >= dragThreshold)
        dragged_ = true;
    if (!dragged_) {
        // A click: a length or an ellipse of no size is dropped; an angle
        // waits for its next click.
        if (kind_ != VLMeasurementKind::angle)
            return cancel();
        return false;
    }
    follow(pixel);
    // Completes a length or an ellipse; for an angle's first drag it fixes the vertex and leaves
    // the third point following the pointer.
    return placePoint(pixel);
}

// Returns whether a pending measurement was dropped; finished ones and the selection stay as they
// are.
bool VLMeasurementTool::cancel()
{
    pressed_ = false;
    if (!pending_)
        return false;
    pending_.reset();
    return true;
}

bool VLMeasurementTool::removeSelected()
{
    if (selected_ < 0 || size_t(selected_) >= measurements_.size())
        return false;
    measurements_.erase(measurements_.begin() + selected_);
    // The index would now name the following measurement, or none.
    selected_ = -1;
    return true;
}

void VLMeasurementTool::clear()
{
    cancel();
    measurements_.clear();
    selected_ = -1;
}

void VLMeasurementTool::select(int index)
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    selected_ = index >= 0 && size_t(index) < measurements_.size() ? index : -1;
}

bool VLMeasurementTool::pick(const VLPaneMapping &pane, glm::dvec2 pixel)
{
    const std::optional<size_t> found = hit(measurements_, pane, pixel);
    selected_ = found ? int(*found) : -1;
    return found.has_value();
}

std::optional<size_t> VLMeasurementTool::hit(const std::vector<VLMeasurement> &measurements,
                                             const VLPaneMapping &pane, glm::dvec2 pixel)
{
    std::optional<size_t> nearest;
    // Starting from selectDistance makes it the greatest reach of a hit. With <= below, the later
    // measurement in the list wins a tie.
    double best = selectDistance;
    for (size_t i = 0; i < measurements.size(); ++i) {
        if (!measurements[i].visibleOn(pane))
            continue;
        const double d = distance(measurements[i], pane, pixel);
        if (d <= best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

double VLMeasurementTool::distance(const VLMeasurement &measurement, const VLPaneMapping &pane, glm::dvec2 pixel)
{
    std::vector<glm::dvec2> points;
    for (const glm::dvec3 &point : measurement.points)
        points.push_back(pane.pixelFromPatient(point));
    if (points.size() < 2)
        return points.empty() ? std::numeric_limits<double>::infinity() : glm::length(points[0] - pixel);
    // Only the outline counts, so a pointer deep inside a large ellipse does not hit it.
    if (measurement.kind == VLMeasurementKind::ellipse)
        return ellipseDistance(points[0], points[1], pixel);
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < points.size(); ++i)
        nearest = std::min(nearest, segmentDistance(points[i], points[i + 1], pixel));
    return nearest;
}

void VLMeasurementTool::start(const VLPaneMapping &pane, glm::dvec2 pixel)
{
    // Kept because move and release receive no pane: the whole gesture is mapped through the one
    // it started on.
    pendingPane_ = pane;
    pending_ = VLMeasurement::onPane(kind_, pane);
    pending_->valueUnit = valueUnit_;
    pending_->suvFactor = suvFactor_;
    const glm::dvec3 point = pane.patientFromPixel(pixel);
    // The first point is fixed; the second follows the pointer.
    pending_->points = {point, point};
}

void VLMeasurementTool::follow(glm::dvec2 pixel)
{
    // Needs a pending measurement with at least one point; move, press and release check for one
    // before coming here.
    pending_->points.back() = pendingPane_.patientFromPixel(pixel);
}

bool VLMeasurementTool::placePoint(glm::dvec2 pixel)
{
    follow(pixel);
    // The last point is the one under the pointer, so it counts as placed. An angle goes from {a,
    // a} to {a, b, b} on its second point, then to {a, b, c}, which finishes it.
    if (pending_->points.size() >= pointsOf(kind_)) {
        finish();
        return true;
    }
    pending_->points.push_back(pending_->points.back());
    return true;
}

void VLMeasurementTool::finish()
{
    measurements_.push_back(std::move(*pending_));
    pending_.reset();
    pressed_ = false;
    // The new measurement is the last in the list, so removeSelected would take it away directly.
    selected_ = int(measurements_.size()) - 1;
}

void VLMeasurementTool::setValueUnit(const std::string &unit)
{
    // Kept for measurements started later; finished and pending ones hold their own copies,
    // updated below.
    valueUnit_ = unit;
    for (VLMeasurement &measurement : measurements_)
        measurement.valueUnit = unit;
    if (pending_)
        pending_->valueUnit = unit;
}

void VLMeasurementTool::setSuvFactor(std::optional<double> factor)
{
    // Handled like the unit: an empty factor also takes the SUV figures off existing ellipses.
    suvFactor_ = factor;
    for (VLMeasurement &measurement : measurements_)
        measurement.suvFactor = factor;
    if (pending_)
        pending_->suvFactor = factor;
}
