/*
 * Turns a named view and a volume's direction cosines into a camera rotation with an optional z
 * mirror, and tells where world directions fall on that camera's screen. pose settles the mirror
 * first, then sends the view's patient directions through worldDirection with the same flag. Other
 * directions meant for that pose need its mirrorZ too, or they will disagree with the picture.
 */
#include "VLPatientViews.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace {

struct ViewLook {
    const char *name;
    glm::dvec3 forward;
    glm::dvec3 up;
};

const ViewLook &look(VLPatientView view)
{
    // Indexed by the enum's integer value, so the rows must keep the order of VLPatientView.
    static const ViewLook looks[] = {
        {"Anterior", {0, 1, 0}, {0, 0, 1}},  {"Posterior", {0, -1, 0}, {0, 0, 1}},
        {"Left", {-1, 0, 0}, {0, 0, 1}},     {"Right", {1, 0, 0}, {0, 0, 1}},
        {"Superior", {0, 0, -1}, {0, -1, 0}}, {"Inferior", {0, 0, 1}, {0, -1, 0}},
    };
    return looks[int(view)];
}

// Columns: the directions in which x, y and z grow; z negated when mirrored.
glm::dmat3 axes(const std::array<double, 9> &direction, bool mirrorZ)
{
    const double flip = mirrorZ ? -1.0 : 1.0;
    return glm::dmat3(direction[0], direction[1], direction[2], direction[3], direction[4], direction[5],
                      flip * direction[6], flip * direction[7], flip * direction[8]);
}

// Unit axes at right angles give a determinant of ±1; one near 0 means they are almost flat and
// cannot be inverted usefully.
bool spans(const glm::dmat3 &m)
{
    const double det = glm::determinant(m);
    return std::isfinite(det) && std::abs(det) > 1e-6;
}

} // namespace

const char *VLPatientViews::name(VLPatientView view) { return look(view).name; }
glm::dvec3 VLPatientViews::viewDirection(VLPatientView view) { return look(view).forward; }
glm::dvec3 VLPatientViews::upDirection(VLPatientView view) { return look(view).up; }

std::optional<glm::dvec3> VLPatientViews::worldDirection(const glm::dvec3 &patient,
                                                         const std::array<double, 9> &direction, bool mirrorZ)
{
    const glm::dmat3 m = axes(direction, mirrorZ);
    if (!spans(m))
        return std::nullopt;
    // The inverse, not the transpose, because oblique axes are not orthogonal.
    const glm::dvec3 world = glm::inverse(m) * patient;
    const double length = glm::length(world);
    if (!(length > 0.0) || !std::isfinite(length))
        return std::nullopt;
    return world / length;
}

std::optional<VLCameraPose> VLPatientViews::pose(VLPatientView view, const std::array<double, 9> &direction)
{
    const glm::dmat3 plain = axes(direction, false);
    if (!spans(plain))
        return std::nullopt;
    VLCameraPose result;
    // A rotation keeps handedness: left-handed axes need the mirror.
    result.mirrorZ = glm::determinant(plain) < 0.0;
    const std::optional<glm::dvec3> forward = worldDirection(viewDirection(view), direction, result.mirrorZ);
    const std::optional<glm::dvec3> upward = worldDirection(upDirection(view), direction, result.mirrorZ);
    if (!forward || !upward)
        return std::nullopt;
    // Oblique axes need not be orthogonal: up is made square to the view.
    const glm::dvec3 f = *forward;
    // Removes the part of up that lies along f, then restores unit length.
    const glm::dvec3 u = glm::normalize(*upward - f * glm::dot(*upward, f));
    // Up × forward makes the three columns right-handed, a pure rotation. For the camera's own
    // axes it is (1, 0, 0), which points to screen left.
    const glm::dvec3 side = glm::cross(u, f);
    result.rotation = glm::mat3(glm::dmat3(side, u, f));
    return result;
}

glm::dvec3 VLPatientViews::onScreen(const glm::dvec3 &world, const glm::mat3 &rotation)
{
    const glm::dmat3 r(rotation);
    const glm::dvec3 forward = r * glm::dvec3(0, 0, 1);
    const glm::dvec3 up = r * glm::dvec3(0, 1, 0);
    // A camera looking along forward with up on top has forward × up on its right.
    const glm::dvec3 right = glm::cross(forward, up);
    // With identity cosines the anterior view has forward (0, 1, 0) and up (0, 0, 1), so right is
    // (1, 0, 0): the patient's left appears at screen right.
    return {glm::dot(world, right), glm::dot(world, up), -glm::dot(world, forward)};
}

char VLPatientViews::letter(int axis, bool positive)
{
    static const char positives[] = {'L', 'P', 'S'};
    static const char negatives[] = {'R', 'A', 'I'};
    return axis >= 0 && axis < 3 ? (positive ? positives[axis] : negatives[axis]) : '?';
}
