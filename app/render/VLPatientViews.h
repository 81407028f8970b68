#pragma once

// The six standard views of a 3D volume with a place in patient space, and
// where the patient's directions fall on screen, without any GPU object.
//
// The 3D camera works in the volume's own frame: x, y and z grow with the
// voxel index, scaled to millimetres. A patient direction p (LPS) is the
// world direction w with axes · w = p, the axes being the direction cosines.
// When those axes are left-handed (slices stacked against row × column), a
// rotation alone would show the patient mirrored, so the pose also flips the
// cube's z.
//
//   view        eye on the side of   looking toward   up on screen
//   anterior    A                    P                S
//   posterior   P                    A                S
//   left        L                    R                S
//   right       R                    L                S
//   superior    S                    I                A
//   inferior    I                    S                A

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <optional>

enum class VLPatientView { anterior, posterior, left, right, superior, inferior };

// The camera's turn before the user's own: rotation maps the camera's
// forward (0,0,1) and up (0,1,0) to world directions; mirrorZ flips the
// cube's z.
struct VLCameraPose {
    glm::mat3 rotation{1.0f};
    bool mirrorZ = false;

    bool operator==(const VLCameraPose &) const = default;
};

class VLPatientViews {
public:
    static constexpr std::array<VLPatientView, 6> all{VLPatientView::anterior, VLPatientView::posterior,
                                                      VLPatientView::left,     VLPatientView::right,
                                                      VLPatientView::superior, VLPatientView::inferior};

    // The menu's name of a view: "Anterior", …
    static const char *name(VLPatientView view);
    // In patient space (LPS): from the eye toward the volume, and up on screen.
    static glm::dvec3 viewDirection(VLPatientView view);
    static glm::dvec3 upDirection(VLPatientView view);

    // The pose that shows the view of a volume with these direction cosines
    // (row, column, slice normal); none when they do not span space.
    static std::optional<VLCameraPose> pose(VLPatientView view, const std::array<double, 9> &direction);
    // A patient direction in the world of a volume with these cosines (unit
    // length), with the pose's mirror applied; none when they do not span space.
    static std::optional<glm::dvec3> worldDirection(const glm::dvec3 &patient, const std::array<double, 9> &direction,
                                                    bool mirrorZ);

    // Where a world direction points on screen for a camera turned by
    // rotation (forward (0,0,1), up (0,1,0)): x right, y up, each −1 … 1, and
    // z toward the viewer.
    static glm::dvec3 onScreen(const glm::dvec3 &world, const glm::mat3 &rotation);

    // The letter of a patient axis's positive end: L, P or S for 0, 1, 2;
    // and of its negative end: R, A or I.
    static char letter(int axis, bool positive);
};
