/*
 * Carries changes of the active viewport over to the others. start() records a plane position per
 * viewport, and follow() then tests each other viewport separately for scrolling, for zoom and
 * pan, and for the window. Scrolling goes by patient position within one frame of reference and by
 * the recorded starts otherwise.
 */
#include "VLViewportLink.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <numbers>

namespace {

bool samePatient(const VLViewport &a, const VLViewport &b)
{
    return a.patientID == b.patientID;
}

} // namespace

void VLViewportLink::start(const std::vector<VLViewport> &viewports)
{
    m_started.clear();
    // Viewports that cannot scroll still get an empty entry, because startedAt() looks positions
    // up by viewport index. The order of viewports must therefore stay the same until the next
    // start().
    for (const VLViewport &viewport : viewports)
        m_started.push_back(viewport.canScroll() ? std::optional(viewport.plane().point) : std::nullopt);
}

bool VLViewportLink::parallel(const VLViewport &a, const VLViewport &b)
{
    static const double cosine = std::cos(parallelDegrees * std::numbers::pi / 180.0);
    // The absolute value lets stacks with opposite normals count as parallel. The limit, cos 5°,
    // is about 0.996.
    return std::abs(glm::dot(a.normal(), b.normal())) >= cosine;
}

bool VLViewportLink::sameFrameOfReference(const VLViewport &a, const VLViewport &b)
{
    // Two missing UIDs do not match, as nothing shows that their coordinates are shared.
    return !a.frameOfReferenceUID.empty() && a.frameOfReferenceUID == b.frameOfReferenceUID;
}

std::optional<glm::dvec3> VLViewportLink::startedAt(size_t index) const
{
    return index < m_started.size() ? m_started[index] : std::nullopt;
}

bool VLViewportLink::scrolls(const VLViewport &active, const VLViewport &other) const
{
    return active.canScroll() && other.canScroll() && parallel(active, other) &&
           (m_options.otherPatients || samePatient(active, other));
}

// The slice of other nearest the active plane, or in another frame of
// reference nearest where other started moved by as much as the active plane
// has moved along its normal since start().
bool VLViewportLink::scrollFollows(VLViewport &other, const VLViewport &active, size_t index,
                                   size_t activeIndex) const
{
    glm::dvec3 target = active.plane().point;
    VLViewport::Linked how = VLViewport::Linked::byPosition;
    if (!sameFrameOfReference(active, other)) {
        const std::optional<glm::dvec3> otherStart = startedAt(index), activeStart = startedAt(activeIndex);
        if (!otherStart || !activeStart)
            return false;
        // Only travel along the normal counts. If the active plane went from z = 10 to z = 25
        // along z, a viewport that started at z = 100 aims for 115. Flipping the normal's sign
        // changes nothing, since it enters twice.
        target = *otherStart + active.normal() * glm::dot(target - *activeStart, active.normal());
        how = VLViewport::Linked::byOffset;
    }
    const VLViewport::Nearest nearest = other.nearestSlice(target);
    other.slice = nearest.slice;
    other.outside = nearest.outside;
    other.linked = how;
    return true;
}

std::vector<size_t> VLViewportLink::follow(std::vector<VLViewport> &viewports, size_t active) const
{
    std::vector<size_t> moved;
    if (active >= viewports.size() || viewports[active].empty())
        return moved;
    const VLViewport &leader = viewports[active];
    for (size_t i = 0; i < viewports.size(); ++i) {
        VLViewport &other = viewports[i];
        if (i == active || other.empty())
            continue;
        bool changed = false;
        if (scrolls(leader, other))
            changed = scrollFollows(other, leader, i, active);
        // This does not depend on scrolling, so a single-slice viewport can take zoom and pan too;
        // the otherPatients option has no effect here.
        if (sameFrameOfReference(leader, other) && parallel(leader, other) && samePatient(leader, other)) {
            other.zoom = leader.zoom;
            other.pan = leader.pan;
            changed = true;
        }
        if (m_options.windows && !leader.modality.empty() && leader.modality == other.modality &&
            (m_options.otherPatients || samePatient(leader, other))) {
            other.wl = leader.wl;
            other.ww = leader.ww;
            changed = true;
        }
        // An index is listed once however many settings followed, and even if the values came out
        // the same.
        if (changed)
            moved.push_back(i);
    }
    return moved;
}
