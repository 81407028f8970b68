#pragma once

// What one side-by-side viewport shows: which stack (series and stack
// index), where that stack lies in patient space, the slice shown, its window
// and its camera. Plain data with the geometry a reader's questions need
// ("where is this slice?", "which slice is nearest that point?"), so that
// linking, reference lines and the command line share one answer and none of
// them needs a GPU.

#include "VLVolumeFrame.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct VLViewportPlane {
    glm::dvec3 point{0.0};
    glm::dvec3 normal{0.0, 0.0, 1.0}; // unit
};

struct VLViewport {
    // How the slice shown was last chosen by linking, for the overlay to say.
    enum class Linked { none, byPosition, byOffset };

    // Where a patient-space point falls along the stack's normal.
    struct Nearest {
        size_t slice = 0;     // the nearest slice, clamped to the stack
        bool outside = false; // beyond the ends by more than half a slice
    };

    std::string seriesUID; // empty: an empty viewport
    size_t stack = 0;      // within the series, from 0
    // Linking compares these: planes of one frame of reference share
    // coordinates, and studies of different patients are never linked.
    std::string frameOfReferenceUID;
    std::string patientID;
    std::string modality;
    // The stack's voxels in patient space (size.z is the slice count).
    VLVolumeFrame frame;
    // False for a multi-frame object whose frames are not places (a loop, a
    // time series of one position): it scrolls through them, but no other
    // viewport's position means anything to it.
    bool spatial = true;

    size_t slice = 0;
    int64_t wl = 0;
    int64_t ww = 1;
    double zoom = 1.0;
    glm::dvec2 pan{0.0};

    Linked linked = Linked::none;
    bool outside = false; // the linked position lies beyond this stack's ends
    // Why it shows no image although it has a stack (its files vanished or
    // cannot be read any more), for the viewport to say; empty when it shows one.
    std::string problem;

    bool empty() const { return seriesUID.empty(); }
    size_t sliceCount() const { return size_t(frame.size.z); }
    // Whether linking may move it: a spatial stack of more than one slice.
    bool canScroll() const;

    // The unit normal of the slices' planes (row × column cosine), which a
    // tilted stack's slice direction is not.
    glm::dvec3 normal() const;
    // The patient position (LPS, mm) of the centre of slice i.
    glm::dvec3 sliceCentre(size_t i) const;
    // The plane of slice i: its centre and normal().
    VLViewportPlane slicePlane(size_t i) const;
    VLViewportPlane plane() const { return slicePlane(slice); }
    // The slice nearest a patient-space point along the stack's normal.
    Nearest nearestSlice(const glm::dvec3 &point) const;
};
