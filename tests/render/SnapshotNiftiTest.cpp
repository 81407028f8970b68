/*
 * Builds a small volume with a bright block in its middle, saves it as plain and as compressed
 * NIfTI, and has the snapshot command draw each file as a 2D and a 3D picture. The saved file is
 * the only link between the volume in memory and the pictures, so writing, reading and drawing are
 * tested as one chain.
 */
#include "TempDir.h"
#include "VLData.h"
#include "VLNiftiWriter.h"
#include "VLSnapshotCommand.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>

// A NIfTI volume has no DICOM slices: it reaches the 2D and 3D views through
// the volume path, drawn as the same cube in NRRD would be.
TEST(SnapshotCommand, DrawsANiftiVolumeIn2DAnd3D)
{
    TempDir dir;
    auto volume = std::make_shared<VLData>();
    volume->setWidth(16);
    volume->setHeight(16);
    volume->setDepth(8);
    volume->setCellspaceX(1.0f);
    volume->setCellspaceY(1.0f);
    volume->setCellspaceZ(2.0f);
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    auto bytes = VLBytes::allocate(16 * 16 * 8 * 2);
    auto *samples = reinterpret_cast<int16_t *>(bytes->mutableData());
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                samples[(z * 16 + y) * 16 + x] = (z >= 2 && z < 6 && y >= 4 && y < 12 && x >= 4 && x < 12) ? 2000 : 0;
    volume->setData(bytes);
    for (const char *name : {"cube.nii", "cube.nii.gz"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(VLNiftiWriter::write(*volume, dir / name).ok());
        VLSnapshotCommand::Options options;
        // Both passes use the same picture names, so the check that draw returns 0 keeps a picture
        // left by the first pass from standing in for a failed second one.
        options.out = (dir / "2d.png").string();
        options.out3D = (dir / "3d.png").string();
        options.width = 64;
        options.height = 48;
        options.slice = 3;
        // The window runs from 1000 − 1000 = 0 to 1000 + 1000 = 2000: the block comes out at 255,
        // its surroundings at 0.
        options.wl = 1000;
        options.ww = 2000;
        options.path = (dir / name).string();
        ASSERT_EQ(VLSnapshotCommand::draw(options), 0);
        const QImage image2D(QString::fromStdString(options.out));
        ASSERT_EQ(image2D.size(), QSize(64, 48));
        EXPECT_EQ(qRed(image2D.pixel(32, 24)), 255);
        EXPECT_EQ(qRed(image2D.pixel(32, 2)), 0);
        const QImage image3D(QString::fromStdString(*options.out3D));
        ASSERT_EQ(image3D.size(), QSize(64, 48));
        EXPECT_GT(qRed(image3D.pixel(32, 24)), 100);
    }
}
