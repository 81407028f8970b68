#pragma once

// The measurement tool of a view: the measurements drawn so far, the selected
// one, and the one being drawn, driven by pointer presses, moves and releases
// on a pane in that pane's pixels. No GPU object and no Qt, so every sequence
// is tested without a display.
//
//   length   press on one end, drag to the other, release
//   angle    three clicks (end, vertex, end), or press on an end, drag to the
//            vertex, release, then click the other end
//   ellipse  press on a corner of its bounding box, drag to the opposite one
//
// A press near a measurement the pane shows selects it instead of starting a
// new one; a press elsewhere clears the selection. cancel (Esc) drops the one
// being drawn; removeSelected (Delete) removes the selected one. A press and
// release without movement starts nothing for a length or an ellipse: a
// measurement of no size is a slip of the hand, not a measurement.

#include "VLMeasurement.h"
#include "VLPaneMapping.h"

#include <glm/vec2.hpp>

#include <optional>
#include <vector>

class VLMeasurementTool {
public:
    // Pixels from a measurement's lines that still select it.
    static constexpr double selectDistance = 6.0;
    // Pixels a pressed pointer moves before the press counts as a drag.
    static constexpr double dragThreshold = 3.0;

    // Which kind the next press starts; drops the one being drawn.
    void setKind(VLMeasurementKind kind);
    VLMeasurementKind kind() const { return kind_; }

    // Pointer events on a pane. press takes the pane's mapping; moves and the
    // release come in pixels of the pane the measurement is drawn on. Each
    // returns whether anything to be drawn changed.
    bool press(const VLPaneMapping &pane, glm::dvec2 pixel);
    bool move(glm::dvec2 pixel);
    bool release(glm::dvec2 pixel);
    // Drops the measurement being drawn (Esc); false when there was none.
    bool cancel();
    // Removes the selected measurement (Delete); false when none is selected.
    bool removeSelected();
    // Forgets every measurement (a new volume).
    void clear();
    // The unit of the volume's values, given to every measurement (drawn or
    // still to be drawn) for its statistics.
    void setValueUnit(const std::string &unit);
    const std::string &valueUnit() const { return valueUnit_; }
    // The SUV per value of a PET volume (nothing for others), likewise, for
    // the regions' SUVmax, SUVmean and SUVpeak.
    void setSuvFactor(std::optional<double> factor);

    const std::vector<VLMeasurement> &measurements() const { return measurements_; }
    // Index of the selected measurement, −1 for none.
    int selected() const { return selected_; }
    void select(int index);
    // A click outside the measuring modes (window level): selects the
    // measurement under the pixel, or none, and never starts one. True when
    // a measurement was hit.
    bool pick(const VLPaneMapping &pane, glm::dvec2 pixel);

    bool drawing() const { return pending_.has_value(); }
    // The measurement being drawn, its last point following the pointer.
    const std::optional<VLMeasurement> &pending() const { return pending_; }
    // The pane the pending measurement is drawn on (valid while drawing).
    const VLPaneMapping &pendingPane() const { return pendingPane_; }

    // The measurement the pane shows nearest the pixel, within selectDistance.
    static std::optional<size_t> hit(const std::vector<VLMeasurement> &measurements, const VLPaneMapping &pane,
                                     glm::dvec2 pixel);
    // Pixel distance from a measurement's drawn lines (segments, or the
    // ellipse's outline) on the pane.
    static double distance(const VLMeasurement &measurement, const VLPaneMapping &pane, glm::dvec2 pixel);

private:
    void start(const VLPaneMapping &pane, glm::dvec2 pixel);
    void follow(glm::dvec2 pixel);
    // Fixes the following point where it is; finishes the angle at its third.
    bool placePoint(glm::dvec2 pixel);
    void finish();

    VLMeasurementKind kind_ = VLMeasurementKind::length;
    std::vector<VLMeasurement> measurements_;
    int selected_ = -1;
    std::optional<VLMeasurement> pending_;
    VLPaneMapping pendingPane_;
    std::string valueUnit_;
    std::optional<double> suvFactor_;
    glm::dvec2 pressPixel_{0.0};
    bool pressed_ = false;
    bool dragged_ = false;
};
