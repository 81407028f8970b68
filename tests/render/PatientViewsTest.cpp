// The 3D camera's six patient views, without a GPU: for each view the camera
// looks along the view's patient direction with the right one up, whatever
// the volume's direction cosines.

#include "VLPatientViews.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>

namespace {

using Cosines = std::array<double, 9>;

// Back from the camera's world to patient space: axes · w, unit length.
glm::dvec3 toPatient(const glm::dvec3 &world, const Cosines &d, bool mirrorZ)
{
    // glm fills matrices by column, so each group of three cosines becomes the patient direction
    // of one volume axis. A mirrored pose has its world z reversed, which is undone here by
    // negating the third column.
    const double flip = mirrorZ ? -1.0 : 1.0;
    const glm::dmat3 axes(d[0], d[1], d[2], d[3], d[4], d[5], flip * d[6], flip * d[7], flip * d[8]);
    return glm::normalize(axes * world);
}

void expectNear(const glm::dvec3 &actual, const glm::dvec3 &expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5);
    EXPECT_NEAR(actual.y, expected.y, 1e-5);
    EXPECT_NEAR(actual.z, expected.z, 1e-5);
}

} // namespace

TEST(PatientViews, EachViewLooksAlongItsDirectionWithItsUp)
{
    // The oblique case needs exact unit axes at right angles, so its cosines are computed rather
    // than typed in rounded.
    const double c = std::cos(0.3), s = std::sin(0.3);
    struct Case {
        const char *name;
        Cosines direction;
        // True when the third axis points against the cross product of the first two. For slices
        // toward the feet, x × y is (0, 0, 1) but the third axis is (0, 0, −1); no rotation alone
        // can match that, so the pose has to mirror z.
        bool mirrored;
    };
    const Case cases[] = {
        {"axial, slices toward the head", {1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
        {"axial, slices toward the feet", {1, 0, 0, 0, 1, 0, 0, 0, -1}, true},
        {"sagittal", {0, 1, 0, 0, 0, -1, -1, 0, 0}, false},
        {"coronal", {1, 0, 0, 0, 0, -1, 0, 1, 0}, false},
        {"oblique, turned 0.3 rad about x", {1, 0, 0, 0, c, s, 0, -s, c}, false},
    };
    for (const Case &k : cases) {
        for (VLPatientView view : VLPatientViews::all) {
            SCOPED_TRACE(std::string(k.name) + ", " + VLPatientViews::name(view));
            const std::optional<VLCameraPose> pose = VLPatientViews::pose(view, k.direction);
            // Stops the test here, since the lines below dereference the pose.
            ASSERT_TRUE(pose);
            EXPECT_EQ(pose->mirrorZ, k.mirrored);
            const glm::dmat3 r(pose->rotation);
            EXPECT_NEAR(glm::determinant(r), 1.0, 1e-5); // a turn, never a mirror
            // The camera's own z and y axes are turned by the pose into world space, then taken
            // back to patient space. Checking two axes and the determinant fixes the whole
            // rotation.
            expectNear(toPatient(r * glm::dvec3(0, 0, 1), k.direction, pose->mirrorZ), VLPatientViews::viewDirection(view));
            expectNear(toPatient(r * glm::dvec3(0, 1, 0), k.direction, pose->mirrorZ), VLPatientViews::upDirection(view));
        }
    }
}

TEST(PatientViews, AnteriorViewPutsThePatientsLeftOnTheRight)
{
    const Cosines axial{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Cosines sagittal{0, 1, 0, 0, 0, -1, -1, 0, 0};
    for (const Cosines &direction : {axial, sagittal}) {
        const VLCameraPose pose = *VLPatientViews::pose(VLPatientView::anterior, direction);
        // Goes the other way from toPatient(): patient direction to world, then to the screen. In
        // the sagittal volume the patient's left (1, 0, 0) is world (0, 0, −1), because its third
        // axis points right, yet it must land on the same screen side as in the axial one.
        auto screen = [&](glm::dvec3 patient) {
            return VLPatientViews::onScreen(*VLPatientViews::worldDirection(patient, direction, pose.mirrorZ),
                                            pose.rotation);
        };
        expectNear(screen({1, 0, 0}), {1, 0, 0});  // L to the right
        expectNear(screen({0, 0, 1}), {0, 1, 0});  // S up
        expectNear(screen({0, -1, 0}), {0, 0, 1}); // A toward the viewer
    }
}

TEST(PatientViews, CosinesThatDoNotSpanSpaceHaveNoPose)
{
    // All-zero cosines span nothing. The next set has three unit axes, but the first two are the
    // same, so they span only a plane and cannot be inverted.
    EXPECT_FALSE(VLPatientViews::pose(VLPatientView::anterior, Cosines{}));
    EXPECT_FALSE(VLPatientViews::pose(VLPatientView::left, Cosines{1, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(VLPatientViews::worldDirection({0, 1, 0}, Cosines{}, false));
}

TEST(PatientViews, NamesAndLetters)
{
    // In the order of VLPatientViews::all, whose size bounds the loop: a view added there needs a
    // name here too, or the loop reads past the end of this array.
    const char *names[] = {"Anterior", "Posterior", "Left", "Right", "Superior", "Inferior"};
    for (size_t i = 0; i < VLPatientViews::all.size(); ++i)
        EXPECT_STREQ(VLPatientViews::name(VLPatientViews::all[i]), names[i]);
    // The first argument is the patient axis x, y or z, the second its positive end: left,
    // posterior and superior are positive.
    EXPECT_EQ(std::string({VLPatientViews::letter(0, true), VLPatientViews::letter(1, true),
                           VLPatientViews::letter(2, true), VLPatientViews::letter(0, false),
                           VLPatientViews::letter(1, false), VLPatientViews::letter(2, false)}),
              "LPSRAI");
}
