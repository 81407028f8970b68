#pragma once

// Moves the other viewports when the active one changes, as a reader
// comparing series expects:
// - scrolling: a viewport whose plane is parallel to the active one (within
//   5°) shows its slice nearest the active plane, when both share a frame of
//   reference; one of another frame of reference (a prior study) follows by
//   the distance the active plane has travelled since linking was switched on;
// - zoom and pan: between parallel viewports of one frame of reference;
// - window: between viewports of one modality, when windows are linked.
// A viewport of another patient, an empty one and one that cannot scroll
// (one image, frames that are not places) are left alone.
//
// The window calls follow() after each change of the active viewport, and
// start() when the reader switches linking on or the viewports' stacks
// change. Before start() only viewports of the active one's frame of
// reference follow (linking is on by default for them); start() notes where
// the others are, so that they follow by offset from then on.

#include "VLViewport.h"

#include <glm/vec3.hpp>

#include <optional>
#include <vector>

class VLViewportLink {
public:
    struct Options {
        bool windows = false;       // View ▸ Link Windows
        bool otherPatients = false; // studies of different patients follow too
    };

    static constexpr double parallelDegrees = 5.0;

    VLViewportLink() = default;
    explicit VLViewportLink(Options options) : m_options(options) {}

    // Notes where every viewport's plane is now: the base of following by offset.
    void start(const std::vector<VLViewport> &viewports);
    void stop() { m_started.clear(); }
    bool started() const { return !m_started.empty(); }

    // Moves the viewports other than viewports[active] after it; returns the
    // indices of those moved. Marks each followed viewport's link (and
    // whether the position lies beyond its ends) for its overlay.
    std::vector<size_t> follow(std::vector<VLViewport> &viewports, size_t active) const;

    // Whether two viewports' planes are parallel within parallelDegrees.
    static bool parallel(const VLViewport &a, const VLViewport &b);
    static bool sameFrameOfReference(const VLViewport &a, const VLViewport &b);

private:
    bool scrolls(const VLViewport &active, const VLViewport &other) const;
    bool scrollFollows(VLViewport &other, const VLViewport &active, size_t index, size_t activeIndex) const;
    std::optional<glm::dvec3> startedAt(size_t index) const;

    Options m_options;
    std::vector<std::optional<glm::dvec3>> m_started;
};
