/*
 * Builds the rotation, scale, camera and projection matrices by filling glm columns directly, and
 * tests a matrix for elements that are not finite. The functions share no state and check no
 * arguments: a zero axis, or an eye equal to its target, ends in values that isFinite reports as
 * false.
 */
#include "VLMatrix.h"

#include <glm/geometric.hpp>

#include <cmath>

glm::mat4 VLMatrix::rot(float theta, glm::vec3 axis)
{
    const glm::vec3 a = glm::normalize(axis);
    const float x = a.x, y = a.y, z = a.z;
    const float c = std::cos(theta), s = std::sin(theta), k = 1.0f - c;
    glm::mat4 m(1.0f);
    // Each assignment is one column, the image of a basis vector: a quarter turn about z has c =
    // 0, s = 1, so m[0] becomes (0, 1, 0, 0) and x turns into y.
    m[0] = glm::vec4(x * x * k + c, x * y * k + z * s, x * z * k - y * s, 0.0f);
    m[1] = glm::vec4(x * y * k - z * s, y * y * k + c, y * z * k + x * s, 0.0f);
    m[2] = glm::vec4(x * z * k + y * s, y * z * k - x * s, z * z * k + c, 0.0f);
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

glm::mat4 VLMatrix::scale(float sx, float sy, float sz)
{
    glm::mat4 m(1.0f);
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
    return m;
}

glm::mat4 VLMatrix::lookAt(glm::vec3 eye, glm::vec3 target, glm::vec3 up)
{
    const glm::vec3 f = glm::normalize(target - eye);
    const glm::vec3 r = glm::normalize(glm::cross(f, up));
    // Already of unit length, since r and f are perpendicular unit vectors.
    const glm::vec3 u = glm::cross(r, f);
    glm::mat4 m(1.0f);
    // Rows r, u, f: element (row i, column j) lives in m[j][i].
    for (int j = 0; j < 3; ++j) {
        m[j][0] = r[j];
        m[j][1] = u[j];
        m[j][2] = f[j];
        m[j][3] = 0.0f;
    }
    m[3] = glm::vec4(-glm::dot(r, eye), -glm::dot(u, eye), -glm::dot(f, eye), 1.0f);
    return m;
}

glm::mat4 VLMatrix::perspective(float fovy, float aspect, float nearZ, float farZ)
{
    const float ys = 1.0f / std::tan(fovy * 0.5f);
    const float xs = ys / aspect;
    const float zs = farZ / (farZ - nearZ);
    glm::mat4 m(0.0f);
    m[0] = glm::vec4(xs, 0.0f, 0.0f, 0.0f);
    m[1] = glm::vec4(0.0f, ys, 0.0f, 0.0f);
    // The 1 puts view-space z into w: with near 1 and far 3, zs is 1.5, so z = 1 gives depth 0 and
    // z = 3 gives (4.5 − 1.5) / 3 = 1.
    m[2] = glm::vec4(0.0f, 0.0f, zs, 1.0f);
    m[3] = glm::vec4(0.0f, 0.0f, -nearZ * zs, 0.0f);
    return m;
}

bool VLMatrix::isFinite(const glm::mat4 &m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}
