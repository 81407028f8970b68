/*
 * Pins the fixed vertex tables for the 2D quad and the 3D cube, then checks the properties the
 * colour tables must keep. The geometry tests compare exact values and byte sizes, because a
 * change in layout or vertex order would alter what is drawn. The colour tests mostly check
 * relations, such as equal opacity across tables and opacity that does not fall, so colours can be
 * tuned within those bounds.
 */
#include "VLColourTable.h"
#include "VLGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(Geometry, QuadTable)
{
    const auto &quad = VLGeometry::quad();
    // Six vertices of four floats, with no padding.
    EXPECT_EQ(sizeof(quad), 96u);
    // Texture v runs against y: the top edge, y = 512, has v = 0, so the first image row appears
    // at the top.
    const float expected[6][4] = {{512, -512, 1, 1}, {-512, -512, 0, 1}, {-512, 512, 0, 0},
                                  {512, -512, 1, 1}, {-512, 512, 0, 0},  {512, 512, 1, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(quad[i].x, expected[i][0]);
        EXPECT_EQ(quad[i].y, expected[i][1]);
        EXPECT_EQ(quad[i].u, expected[i][2]);
        EXPECT_EQ(quad[i].v, expected[i][3]);
    }
}

TEST(Geometry, CubeTable)
{
    const auto &cube = VLGeometry::cube();
    // 36 vertices, each two vec4 of 16 bytes.
    EXPECT_EQ(sizeof(cube), 1152u);
    EXPECT_EQ(cube[0].position, glm::vec4(0.5f, -0.5f, -0.5f, 0.0f));
    EXPECT_EQ(cube[0].texCoord, glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(std::memcmp(&cube[35], &cube[30], sizeof(Vertex3D)), 0);
    for (const Vertex3D &v : cube) {
        // A corner's texture coordinate is its position moved by half, -0.5 to 0 and 0.5 to 1, so
        // the cube spans the whole volume texture.
        EXPECT_EQ(v.texCoord, glm::vec4(glm::vec3(v.position) + 0.5f, 0.0f));
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(std::fabs(v.position[axis]), 0.5f);
    }
    // Each face: P1, P2, P3, P3, P4, P1 on one plane.
    const int planeAxis[6] = {2, 2, 0, 0, 1, 1};
    // Read with planeAxis, the faces come as z-, z+, x-, x+, y+, y-; the y pair is in the reverse
    // order of the others.
    const float planeValue[6] = {-0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f};
    for (int face = 0; face < 6; ++face) {
        const Vertex3D *v = &cube[face * 6];
        EXPECT_EQ(v[2].position, v[3].position);
        EXPECT_EQ(v[0].position, v[5].position);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v[i].position[planeAxis[face]], planeValue[face]) << "face " << face;
    }
    // Face 3 (x = −0.5) starts at y−, z−, then y+, z−.
    EXPECT_EQ(cube[12].position, glm::vec4(-0.5f, -0.5f, -0.5f, 0.0f));
    EXPECT_EQ(cube[13].position, glm::vec4(-0.5f, 0.5f, -0.5f, 0.0f));
}

TEST(ColourTable, TablesDifferInColourNotInOpacity)
{
    const auto &ct = VLColourTable::table(0);
    const auto &grey = VLColourTable::table(1);
    int differing = 0;
    for (int i = 0; i < VLColourTable::entries; ++i) {
        EXPECT_EQ(ct[i].a, grey[i].a);
        EXPECT_EQ(grey[i].r, grey[i].g);
        EXPECT_EQ(grey[i].g, grey[i].b);
        // Red unlike blue marks an entry as not grey.
        differing += ct[i].r != ct[i].b;
    }
    EXPECT_GT(differing, VLColourTable::entries / 2);
}

TEST(ColourTable, AirClearBoneOpaqueAndNearWhite)
{
    EXPECT_EQ(VLColourTable::lookup(0, 0.1f).a, 0.0f);
    const glm::vec4 bone = VLColourTable::lookup(0, 1.0f);
    EXPECT_GT(bone.a, 0.3f);
    EXPECT_GT(bone.b, 0.9f);
    const glm::vec4 soft = VLColourTable::lookup(0, 0.6f);
    EXPECT_GT(soft.r, soft.g); // warm
    EXPECT_GT(soft.g, soft.b);
    EXPECT_LT(soft.a, 0.05f);
    // Opacity may level off but not drop as the value rises.
    for (int i = 1; i < VLColourTable::entries; ++i)
        EXPECT_GE(VLColourTable::table(0)[i].a, VLColourTable::table(0)[i - 1].a);
}

TEST(ColourTable, OtherModesUseTableZero)
{
    // Comparing addresses shows that an unknown mode gets table 0 itself, not a copy.
    EXPECT_EQ(&VLColourTable::table(7), &VLColourTable::table(0));
    EXPECT_EQ(VLColourTable::lookup(2, 0.6f), VLColourTable::lookup(0, 0.6f));
}
