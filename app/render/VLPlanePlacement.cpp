#include "VLPlanePlacement.h"

#include <glm/geometric.hpp>

#include <cmath>

const char *VLPlanePlacement::planeName(VLPlane plane)
{
    static const char *const names[] = {"axial", "coronal", "sagittal"};
    return names[VLMprState::index(plane)];
}

int VLPlanePlacement::indexAxis(VLPlane plane)
{
    static const int axes[] = {2, 1, 0};
    return axes[VLMprState::index(plane)];
}

uint64_t VLPlanePlacement::planeCount(const VLMprState &state, VLPlane plane)
{
    return state.frame().size[indexAxis(plane)];
}

// Along z the state moves the crosshair itself; along x or y it is dragged
// within the pane whose plane holds that axis best, as a user would.
void VLPlanePlacement::place(VLMprState &state, VLPlane plane, int64_t index)
{
    const int axis = indexAxis(plane);
    if (axis == 2) {
        state.setSliceIndex(index);
        return;
    }
    const VLVolumeFrame &frame = state.frame();
    glm::dvec3 target = frame.indexFromPatient(state.crosshair());
    target[axis] = double(index);
    const glm::dvec3 patient = frame.patientFromIndex(target);
    VLPlane within = VLPlane::axial;
    double best = 2.0;
    for (VLPlane candidate : {VLPlane::axial, VLPlane::coronal, VLPlane::sagittal}) {
        const double across = std::abs(glm::dot(state.mapping(candidate).normal, frame.axes[axis]));
        if (candidate != plane && state.paneEnabled(candidate) && across < best) {
            best = across;
            within = candidate;
        }
    }
    // Only the drawn pane has pixels; the one dragged in gets the same.
    if (state.mapping(within).viewport == glm::dvec2(0.0))
        state.setViewport(within, state.mapping(plane).viewport);
    state.moveCrosshairTo(within, state.mapping(within).pixelFromPatient(patient));
}
