#include "RenderFixtures.h"
#include "TempDir.h"
#include "VLMprState.h"
#include "VLSnapshotCommand.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int side = 16;
constexpr int depth = 8;

// Blocks of 4 × 4 voxels, bright and dark like a chessboard that shifts by
// one block from slice to slice: every slice and every row differs from its
// neighbours, and the middle of each block looks the same however it is
// sampled.
int16_t chessboard(int x, int y, int z)
{
    return int16_t(((x / 4 + y / 4 + z) % 2) * 2000);
}

// A NRRD volume of 16 × 16 × 8 unit voxels without patient orientation.
std::string writeChessboard(const TempDir &dir)
{
    std::vector<int16_t> samples;
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                samples.push_back(chessboard(x, y, z));
    std::ofstream(dir / "board.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "board.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 16 16 8\nencoding: raw\n"
                                         "data file: board.raw\n";
    return (dir / "board.nrrd").string();
}

VLSnapshotCommand::Options options(const TempDir &dir, const std::string &name, int width, int height)
{
    VLSnapshotCommand::Options o;
    o.out = (dir / name).string();
    o.width = width;
    o.height = height;
    o.wl = 1000;
    o.ww = 2000;
    o.path = writeChessboard(dir);
    return o;
}

std::optional<VLSnapshotCommand::Options> parse(std::vector<std::string> args)
{
    std::string error;
    return VLSnapshotCommand::parse(args, error);
}

} // namespace

TEST(SnapshotMpr, ParsesTheMultiPlanarOptions)
{
    const auto plane = parse({"out.png", "--plane", "coronal", "--index", "5", "--slab", "mean:7.5", "--crosshair"});
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->plane, VLPlane::coronal);
    EXPECT_EQ(plane->index, 5);
    ASSERT_TRUE(plane->slab);
    EXPECT_EQ(plane->slab->mode, VLSlabMode::mean);
    EXPECT_EQ(plane->slab->millimetres, 7.5);
    EXPECT_TRUE(plane->crosshair);
    EXPECT_FALSE(plane->mprLayout);

    const auto layout = parse({"out.png", "--layout", "mpr", "--slab", "min:0"});
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->mprLayout);
    EXPECT_EQ(layout->slab->mode, VLSlabMode::minimum);

    const auto single = parse({"out.png", "--layout", "single"});
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->mprLayout);
    EXPECT_FALSE(single->plane);
}

TEST(SnapshotMpr, RefusesBadValuesAndContradictions)
{
    const std::vector<std::string> cases[] = {
        {"--plane", "oblique"},
        {"--plane", "axial", "--index", "-1"},
        {"--plane", "axial", "--index", "x"},
        {"--index", "3"},
        {"--plane", "axial", "--slab", "max"},
        {"--plane", "axial", "--slab", "avg:2"},
        {"--plane", "axial", "--slab", "max:-1"},
        {"--plane", "axial", "--slab", "max:nan"},
        {"--slab", "max:2"},
        {"--crosshair"},
        {"--layout", "3d"},
        {"--layout", "mpr", "--plane", "axial"},
        {"--plane", "axial", "--slice", "2"},
        {"--plane", "axial", "--plane", "up"},
        {"--plane", "axial", "--slab", "max:2", "--slab", "max"},
    };
    for (std::vector<std::string> c : cases) {
        c.insert(c.begin(), "out.png");
        EXPECT_FALSE(parse(c)) << c[1] << " " << c.back();
    }
}

// Where nearest and linear sampling agree (the middle of each block), an
// axial plane shows what the 2D view shows of the same slice.
TEST(SnapshotMpr, AxialPlaneMatchesThe2DView)
{
    TempDir dir;
    VLSnapshotCommand::Options twoD = options(dir, "2d.png", 64, 64);
    twoD.slice = 3;
    ASSERT_EQ(VLSnapshotCommand::draw(twoD), 0);
    VLSnapshotCommand::Options axial = options(dir, "axial.png", 64, 64);
    axial.plane = VLPlane::axial;
    axial.index = 3;
    ASSERT_EQ(VLSnapshotCommand::draw(axial), 0);

    const QImage expected(QString::fromStdString(twoD.out));
    const QImage picture(QString::fromStdString(axial.out));
    ASSERT_EQ(picture.size(), QSize(64, 64));
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            const QPoint middle(bx * 16 + 8, by * 16 + 8);
            EXPECT_EQ(qGray(picture.pixel(middle)), qGray(expected.pixel(middle))) << bx << "," << by;
            EXPECT_EQ(qGray(picture.pixel(middle)), chessboard(bx * 4, by * 4, 3) ? 255 : 0) << bx << "," << by;
        }
}

// A coronal plane at y = 5 shows x across and z down (growing downward for a
// volume without orientation). Where each voxel lands comes from the view's
// own mapping of a pane of the same size; z changes from voxel to voxel, so a
// pixel a little off a voxel's centre may blend a little of its neighbour.
TEST(SnapshotMpr, CoronalPlaneShowsTheRowsOfItsIndex)
{
    TempDir dir;
    VLSnapshotCommand::Options coronal = options(dir, "coronal.png", 64, 64);
    coronal.plane = VLPlane::coronal;
    coronal.index = 5;
    ASSERT_EQ(VLSnapshotCommand::draw(coronal), 0);
    const QImage picture(QString::fromStdString(coronal.out));
    ASSERT_EQ(picture.size(), QSize(64, 64));

    VLMprState state;
    state.setVolume(makeVolume(side, side, depth, [](uint64_t x, uint64_t y, uint64_t z) {
        return chessboard(int(x), int(y), int(z));
    }));
    state.setViewport(VLPlane::coronal, glm::dvec2(64, 64));
    const VLPaneMapping &pane = state.mapping(VLPlane::coronal);
    double previousY = -1.0;
    for (int z = 0; z < depth; ++z)
        for (int bx = 0; bx < 4; ++bx) {
            const glm::dvec2 at = pane.pixelFromPatient(state.frame().patientFromIndex(glm::dvec3(bx * 4 + 1.5, 5, z)));
            const int grey = qGray(picture.pixel(int(at.x), int(at.y)));
            if (chessboard(bx * 4, 5, z))
                EXPECT_GT(grey, 180) << "z " << z << " block " << bx;
            else
                EXPECT_LT(grey, 75) << "z " << z << " block " << bx;
            if (bx == 0) {
                EXPECT_GT(at.y, previousY); // z grows downward
                previousY = at.y;
            }
        }
    EXPECT_EQ(qGray(picture.pixel(32, 1)), 0); // above the volume

    coronal.index = side; // one past the last row
    EXPECT_EQ(VLSnapshotCommand::draw(coronal), 2);
}

TEST(SnapshotMpr, LayoutDrawsThreePanesOfTheGivenSize)
{
    TempDir dir;
    VLSnapshotCommand::Options mpr = options(dir, "mpr.png", 240, 80);
    mpr.mprLayout = true;
    mpr.crosshair = true;
    ASSERT_EQ(VLSnapshotCommand::draw(mpr), 0);
    const QImage picture(QString::fromStdString(mpr.out));
    ASSERT_EQ(picture.size(), QSize(240, 80));
    for (int pane = 0; pane < 3; ++pane) {
        int bright = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = pane * 80; x < pane * 80 + 80; ++x)
                bright += qGray(picture.pixel(x, y)) > 200;
        EXPECT_GT(bright, 200) << "pane " << pane;
    }
}

TEST(SnapshotMpr, ThickSlabGathersAlongTheNormal)
{
    TempDir dir;
    // A maximum over three slices sees a bright block in every block's place.
    VLSnapshotCommand::Options slab = options(dir, "slab.png", 64, 64);
    slab.plane = VLPlane::axial;
    slab.index = 3;
    slab.slab = VLSlab{3.0, VLSlabMode::maximum};
    ASSERT_EQ(VLSnapshotCommand::draw(slab), 0);
    const QImage picture(QString::fromStdString(slab.out));
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx)
            EXPECT_EQ(qGray(picture.pixel(bx * 16 + 8, by * 16 + 8)), 255) << bx << "," << by;
}
