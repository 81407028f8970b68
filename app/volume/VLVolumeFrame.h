#pragma once

// Where a volume lies in patient space: voxel index → patient position is
// origin + axes · (index × spacing). A volume without patient orientation uses
// its index axes as if they were L, P and S.
//
// A frame built from a volume that cannot be placed (no voxels, a spacing
// that is zero or not finite) says so with valid(); its conversions then
// return the origin or index 0 rather than dividing by zero, so that nothing
// downstream sees a NaN.

#include "VLData.h"

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

struct VLVolumeFrame {
    glm::dvec3 origin{0.0};
    glm::dmat3 axes{1.0};        // columns: the x, y and z directions (unit)
    glm::dvec3 spacing{1.0};     // millimetres between voxel centres
    glm::u64vec3 size{0};        // voxels along x, y, z

    static VLVolumeFrame forVolume(const VLData &volume);
    // Voxels in every direction, finite positive spacing, invertible axes.
    bool valid() const;
    glm::dvec3 patientFromIndex(const glm::dvec3 &index) const;
    glm::dvec3 indexFromPatient(const glm::dvec3 &patient) const;
    // The change of continuous index per millimetre along a patient direction.
    glm::dvec3 indexDirection(const glm::dvec3 &direction) const;
    // The centre of the volume (between its first and last voxel centres).
    glm::dvec3 centre() const;
    // The distance along a unit direction from one voxel to the next: the
    // spacing of the axis it follows, and in between for oblique directions
    // (1 / the length of the index step per millimetre). 0 for an invalid frame.
    double stepAlong(const glm::dvec3 &direction) const;
    // Whether a continuous index lies inside the volume (within half a voxel
    // of a voxel centre).
    bool contains(const glm::dvec3 &index) const;
};
