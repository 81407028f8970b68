#pragma once

// A picture of a 3D view drawn a tile at a time, so that a large one (4096²
// takes tens of seconds on a software renderer) can be drawn between passes
// of the event loop, with progress and a way to stop, and needs a
// framebuffer no larger than one tile. Every tile sees the same camera: the
// drawable stays the whole picture and each tile takes its share of clip
// space (VLFrameState3D::tile), so the tiles join without a seam.
//
// The renderer is the picture's own, with the look of the view's copied when
// it is prepared: the view may go on changing meanwhile.

#include "VLOffscreenTarget.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <glm/vec4.hpp>

#include <memory>
#include <vector>

class VLRenderer3D;

class VLTiledPicture3D {
public:
    static constexpr int tileSide = 512;

    VLTiledPicture3D();
    ~VLTiledPicture3D();
    VLTiledPicture3D(const VLTiledPicture3D &) = delete;
    VLTiledPicture3D &operator=(const VLTiledPicture3D &) = delete;

    // The context, a renderer with look's volume and look, and the empty
    // picture; false with the reason when the size or the volume cannot be
    // drawn, or OpenGL is missing.
    bool prepare(const VLRenderer3D &look, QSize size, QString *error);

    int tileCount() const { return int(tiles_.size()); }
    // Draws one tile into the picture; false with the reason when it cannot.
    bool drawTile(int index, QString *error);
    // The picture so far; whole once every tile was drawn.
    const QImage &image() const { return image_; }

    // Tiles of at most side × side pixels covering size, row by row from the
    // top-left corner.
    static std::vector<QRect> tiles(QSize size, int side);
    // The part of the whole picture's normalised device coordinates a tile
    // covers: x0, y0, x1, y1, y up.
    static glm::vec4 ndcRect(const QRect &tile, QSize size);

private:
    VLOffscreenTarget target_;
    std::unique_ptr<VLRenderer3D> renderer_;
    std::vector<QRect> tiles_;
    QImage image_;
};
