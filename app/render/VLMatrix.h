#pragma once

// The 4 × 4 matrices of the 3D view: single-precision floats acting on column
// vectors, stored column by column (glm's own layout, so m[c][r] is column c,
// row r). Products read left to right and apply right to left.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class VLMatrix {
public:
    // Rotation by theta radians about axis (normalised first).
    static glm::mat4 rot(float theta, glm::vec3 axis);
    // The diagonal matrix (sx, sy, sz, 1).
    static glm::mat4 scale(float sx, float sy, float sz);
    // View matrix with rows (r, −r·eye), (u, −u·eye), (f, −f·eye), (0, 0, 0, 1)
    // where f = normalise(target − eye), r = normalise(f × up), u = r × f.
    // The camera looks along +z of its own space.
    static glm::mat4 lookAt(glm::vec3 eye, glm::vec3 target, glm::vec3 up);
    // Projection onto depth 0 … 1 between near and far, with w = view-space z.
    static glm::mat4 perspective(float fovy, float aspect, float nearZ, float farZ);

    // True when every element is a finite number.
    static bool isFinite(const glm::mat4 &m);
};
