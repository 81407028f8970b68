// Large 3D pictures drawn a tile at a time: the tiles cover the picture once,
// and a tiled picture is the picture drawn whole.

#include "GLTestSupport.h"
#include "RenderFixtures.h"
#include "VLPatientViews.h"
#include "VLTiledPicture3D.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>
#include <cstdlib>

// Tiles start at multiples of the side, and the last column and row are cut to what is left. For
// 1100 × 700 at 512 that makes 3 columns and 2 rows; the last tile starts at (1024, 512) and
// measures 1100 − 1024 = 76 by 700 − 512 = 188.
TEST(TiledPicture, TilesCoverThePictureOnce)
{
    struct Case {
        QSize size;
        int side;
        size_t count;
        QRect last;
    };
    const Case cases[] = {
        {{100, 80}, 512, 1, {0, 0, 100, 80}},
        {{512, 512}, 512, 1, {0, 0, 512, 512}},
        {{513, 512}, 512, 2, {512, 0, 1, 512}},
        {{1100, 700}, 512, 6, {1024, 512, 76, 188}},
        {{4096, 4096}, 512, 64, {3584, 3584, 512, 512}},
    };
    for (const Case &c : cases) {
        const std::vector<QRect> tiles = VLTiledPicture3D::tiles(c.size, c.side);
        ASSERT_EQ(tiles.size(), c.count);
        EXPECT_EQ(tiles.back(), c.last);
        int64_t area = 0;
        for (const QRect &tile : tiles)
            area += int64_t(tile.width()) * tile.height();
        EXPECT_EQ(area, int64_t(c.size.width()) * c.size.height());
    }
    // A picture without width has no tiles, so callers must not take back() unchecked.
    EXPECT_TRUE(VLTiledPicture3D::tiles({0, 10}, 512).empty());
}

// The four numbers are left, bottom, right and top in clip space, where y grows upwards while tile
// rows count downwards. Rows 0 to 250 of 500 therefore become y from 0 to 1. The values are halves
// of the range, exact in floating point, so plain equality works.
TEST(TiledPicture, ATileKnowsItsShareOfThePicture)
{
    const QSize size(1000, 500);
    const glm::vec4 whole = VLTiledPicture3D::ndcRect(QRect(QPoint(0, 0), size), size);
    EXPECT_EQ(whole, glm::vec4(-1, -1, 1, 1));
    // The top-left quarter: left half of x, upper half of y (y up).
    const glm::vec4 topLeft = VLTiledPicture3D::ndcRect(QRect(0, 0, 500, 250), size);
    EXPECT_EQ(topLeft, glm::vec4(-1, 0, 0, 1));
    const glm::vec4 bottomRight = VLTiledPicture3D::ndcRect(QRect(500, 250, 500, 250), size);
    EXPECT_EQ(bottomRight, glm::vec4(0, -1, 1, 0));
}

// Adds nothing to GLTest; it gives the tests that need an OpenGL context a suite of their own.
class TiledPictureGL : public GLTest {};

TEST_F(TiledPictureGL, ATiledPictureIsThePictureDrawnWhole)
{
    // An oriented box, turned and cut, so that every tile shows something
    // different and the camera's aspect matters.
    std::shared_ptr<VLData> volume = makeVolume(40, 30, 24, [](uint64_t x, uint64_t y, uint64_t z) {
        return int16_t(x > 8 && x < 30 && y > 4 && z > 3 && z < 20 ? 200 + 20 * int(x % 7) : -1000);
    });
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    // This renderer is not drawn here. It only holds the view settings, which takeLook hands to
    // both renderers compared below.
    VLRenderer3D look(nullptr, volume);
    look.updateVolumeDataWithVLData(*volume);
    ASSERT_TRUE(look.showPatientView(VLPatientView::anterior));
    look.setYrot(0.4f);
    look.setXrot(-0.3f);
    look.setZoom(0.4f);
    look.setXcept(0.85f);

    const QSize size(300, 200);
    ASSERT_TRUE(makeTarget(size.width(), size.height()));
    VLRenderer3D whole(nullptr, volume);
    whole.updateVolumeDataWithVLData(*volume);
    whole.takeLook(look);
    const QImage expected = frame(whole).convertToFormat(QImage::Format_RGB888);
    release(whole);

    // Tiles of 128 a side: 3 × 2, the last column and row partial.
    std::vector<QRect> tiles = VLTiledPicture3D::tiles(size, 128);
    ASSERT_EQ(tiles.size(), 6u);
    QImage tiled(size, QImage::Format_RGB888);
    VLRenderer3D parts(nullptr, volume);
    parts.updateVolumeDataWithVLData(*volume);
    parts.takeLook(look);
    // The renderer is told the size of the whole picture, not of a tile: the aspect ratio comes
    // from here, and setTile then picks the share to draw. With the tile's size the box would be
    // stretched differently in each tile.
    parts.drawableSizeWillChange(nullptr, QSizeF(size));
    for (const QRect &tile : tiles) {
        target.bind();
        parts.setTile(VLTiledPicture3D::ndcRect(tile, size));
        // OpenGL counts the viewport from the bottom, the image from the top. Starting at target
        // height − tile height puts the tile in the image's top-left corner, so that it can be
        // read from (0, 0). A tile of the last row, 200 − 128 = 72 high, starts at 128.
        target.context()->functions()->glViewport(0, target.size().height() - tile.height(), tile.width(),
                                                  tile.height());
        parts.drawFrame({});
        target.finish();
        const QImage drawn = target.image();
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x)
                tiled.setPixel(tile.x() + x, tile.y() + y, drawn.pixel(x, y));
    }
    release(parts);

    int64_t lit = 0, differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = expected.pixel(x, y), b = tiled.pixel(x, y);
            lit += qGray(a) > 10;
            // A pixel counts as differing once its three channel differences add up to more than
            // 24.
            differing += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
        }
    // More than 3,000 of the 60,000 pixels must be lit, as two black pictures would agree too.
    EXPECT_GT(lit, size.width() * size.height() / 20);
    // Sample positions along rays match; edges may round a pixel differently.
    EXPECT_LT(differing, size.width() * size.height() / 200);
}

TEST_F(TiledPictureGL, TheTiledPictureClassDrawsEveryTile)
{
    std::shared_ptr<VLData> volume = makeVolume(16, 16, 16, [](auto, auto, auto) { return int16_t(1000); });
    VLRenderer3D look(nullptr, volume);
    look.updateVolumeDataWithVLData(*volume);
    VLTiledPicture3D picture;
    QString error;
    // 40 pixels wider than one tile, so a second, narrow tile is needed.
    const QSize size(VLTiledPicture3D::tileSide + 40, 64);
    ASSERT_TRUE(picture.prepare(look, size, &error)) << error.toStdString();
    ASSERT_EQ(picture.tileCount(), 2);
    for (int tile = 0; tile < picture.tileCount(); ++tile)
        ASSERT_TRUE(picture.drawTile(tile, &error)) << error.toStdString();
    EXPECT_EQ(picture.image().size(), size);
    // Tiles count from 0, so with two of them index 2 is out of range and is refused.
    EXPECT_FALSE(picture.drawTile(2, &error));
    VLTiledPicture3D refused;
    // A picture of 4 × 4 is turned down by prepare itself, before any tile is drawn.
    EXPECT_FALSE(refused.prepare(look, QSize(4, 4), &error));
}
