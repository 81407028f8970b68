/*
 * Pins the matrices of the 3D view to numbers worked out by hand or by glm. The first tests call
 * the VLMatrix functions directly; the later ones build a frame state for a volume of given size
 * and spacing, run updateUniforms and read the matrices from its uniforms. Together they fix the
 * conventions: column vectors, a camera looking along +z, and depth from 0 to 1.
 */
#include "VLFrameState3D.h"
#include "VLMatrix.h"
#include "RenderFixtures.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float tolerance = 1e-6f;

// Compares one row as it is written on paper. glm stores columns first, so the row index comes
// second in m[column][row].
void expectRow(const glm::mat4 &m, int row, glm::vec4 expected)
{
    for (int column = 0; column < 4; ++column)
        EXPECT_NEAR(m[column][row], expected[column], tolerance) << "row " << row << " column " << column;
}

// A frame state for a volume that is given dimensions and spacing but no samples here. The
// drawable size is set before updateUniforms runs, because the projection expected below depends
// on its 800 / 600 aspect.
VLFrameState3D stateFor(uint64_t w, uint64_t h, uint64_t d, float sx, float sy, float sz)
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(w);
    volume->setHeight(h);
    volume->setDepth(d);
    volume->setCellspaceX(sx);
    volume->setCellspaceY(sy);
    volume->setCellspaceZ(sz);
    VLFrameState3D state(volume);
    state.drawableSizeWillChange(800, 600);
    return state;
}

} // namespace

TEST(Matrix, RotFollowsTheAxisAngleFormula)
{
    // The axis is deliberately not of unit length: rot must normalise it itself, while glm's
    // reference is handed a normalised one.
    const glm::vec3 axis(1.0f, 2.0f, -0.5f);
    const glm::mat4 ours = VLMatrix::rot(0.7f, axis);
    const glm::mat4 reference = glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(axis));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(ours[c][r], reference[c][r], tolerance);
    // Columns as written: first column (x²k + c, xyk + zs, xzk − ys, 0) for the z axis is (c, s, 0, 0).
    const glm::mat4 aboutZ = VLMatrix::rot(0.3f, {0, 0, 2});
    EXPECT_NEAR(aboutZ[0][0], std::cos(0.3f), tolerance);
    EXPECT_NEAR(aboutZ[0][1], std::sin(0.3f), tolerance);
    EXPECT_NEAR(aboutZ[1][0], -std::sin(0.3f), tolerance);
}

TEST(Matrix, ScaleIsDiagonal)
{
    const glm::mat4 m = VLMatrix::scale(2, 3, 4);
    expectRow(m, 0, {2, 0, 0, 0});
    expectRow(m, 1, {0, 3, 0, 0});
    expectRow(m, 2, {0, 0, 4, 0});
    expectRow(m, 3, {0, 0, 0, 1});
}

TEST(Matrix, LookAtTakesRightAsForwardCrossUp)
{
    // The view looks along +z with y up, and z × y is −x, hence the −1 in the first row. The eye
    // at z = −2 lands on depth 0 and the origin on depth 2.
    const glm::mat4 m = VLMatrix::lookAt({0, 0, -2}, {0, 0, 0}, {0, 1, 0});
    expectRow(m, 0, {-1, 0, 0, 0});
    expectRow(m, 1, {0, 1, 0, 0});
    expectRow(m, 2, {0, 0, 1, 2});
    expectRow(m, 3, {0, 0, 0, 1});
}

TEST(Matrix, PerspectiveFor800By600)
{
    const glm::mat4 m = VLMatrix::perspective(0.785f, 800.0f / 600.0f, 0.1f, 10.0f);
    const float ys = 1.0f / std::tan(0.785f / 2.0f);
    EXPECT_NEAR(ys, 2.41557f, 1e-5f);
    EXPECT_NEAR(m[0][0], ys / (800.0f / 600.0f), tolerance);
    EXPECT_NEAR(m[0][0], 1.81168f, 1e-5f);
    EXPECT_NEAR(m[1][1], ys, tolerance);
    // With w = z these terms map the near plane to depth 0 and the far plane to 1: at z = 0.1,
    // 0.10101 − 0.10101 = 0; at z = 10, (10.10101 − 0.10101) / 10 = 1.
    EXPECT_NEAR(m[2][2], 10.0f / 9.9f, tolerance);
    EXPECT_NEAR(m[2][3], 1.0f, tolerance);
    EXPECT_NEAR(m[3][2], -0.1f * 10.0f / 9.9f, tolerance);
    EXPECT_NEAR(m[3][3], 0.0f, tolerance);
    EXPECT_NEAR(m[2][0] + m[2][1] + m[3][0] + m[3][1], 0.0f, tolerance);
}

TEST(Matrix, FirstFrameHasTheIdentityCamera)
{
    VLFrameState3D state = stateFor(32, 32, 32, 1, 1, 1);
    ASSERT_TRUE(state.updateUniforms());
    const Uniforms &u = state.uniforms;
    expectRow(u.viewMatrix, 0, {-1, 0, 0, 0});
    expectRow(u.viewMatrix, 1, {0, 1, 0, 0});
    expectRow(u.viewMatrix, 2, {0, 0, 1, 2});
    expectRow(u.viewMatrix, 3, {0, 0, 0, 1});
    EXPECT_NEAR(u.cameraPosition.x, 0, tolerance);
    EXPECT_NEAR(u.cameraPosition.y, 0, tolerance);
    EXPECT_NEAR(u.cameraPosition.z, -2, tolerance);
    EXPECT_NEAR(u.cameraPosition.w, 1, tolerance);
    EXPECT_NEAR(u.projectionMatrix[0][0], 1.81168f, 1e-5f);
    EXPECT_NEAR(u.projectionMatrix[1][1], 2.41557f, 1e-5f);
    EXPECT_NEAR(u.projectionMatrix[2][2], 1.0101010f, tolerance);
    EXPECT_NEAR(u.projectionMatrix[3][2], -0.1010101f, tolerance);
}

TEST(Matrix, SampleVolumeModelMatrix)
{
    VLFrameState3D state = stateFor(512, 512, 463, 0.625f, 0.625f, 1.0f);
    ASSERT_TRUE(state.updateUniforms());
    // The sides are 512 × 0.625 = 320 mm and 463 × 1 = 463 mm. The longest side is scaled to 1 and
    // the others in proportion, so spacing counts as well as voxel count.
    const float s = 320.0f / 463.0f;
    EXPECT_NEAR(s, 0.691144f, 1e-6f);
    expectRow(state.uniforms.modelMatrix, 0, {s, 0, 0, 0});
    expectRow(state.uniforms.modelMatrix, 1, {0, s, 0, 0});
    expectRow(state.uniforms.modelMatrix, 2, {0, 0, 1, 0});
    expectRow(state.uniforms.modelMatrix, 3, {0, 0, 0, 1});
}

TEST(Matrix, IsFiniteFindsNaN)
{
    glm::mat4 m(1.0f);
    EXPECT_TRUE(VLMatrix::isFinite(m));
    // A single bad element off the diagonal must be enough.
    m[2][1] = std::nanf("");
    EXPECT_FALSE(VLMatrix::isFinite(m));
}
