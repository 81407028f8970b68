/*
 * Renders a 3D view into an image piece by piece through one offscreen framebuffer. prepare()
 * checks the request, lays out the tiles, and sets up the target, the renderer and a black image;
 * drawTile() then renders one tile, reads it back and paints it in its place. Tiles do not depend
 * on each other, so they may be drawn in any order once prepare() has succeeded.
 */
#include "VLTiledPicture3D.h"

#include "VLPictureRenderer.h"
#include "VLRenderer3D.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <algorithm>

VLTiledPicture3D::VLTiledPicture3D() = default;
// Members are destroyed in reverse order, so target_, declared first, outlives the renderer and
// its context is still there for the release.
VLTiledPicture3D::~VLTiledPicture3D()
{
    if (!renderer_)
        return;
    // The renderer's GL objects belong to this context.
    target_.bind();
    renderer_->releaseGL();
}

std::vector<QRect> VLTiledPicture3D::tiles(QSize size, int side)
{
    std::vector<QRect> result;
    if (size.isEmpty() || side <= 0)
        return result;
    // The last column and row are cut to what remains: 1100 × 600 with side 512 gives widths 512,
    // 512, 76 and heights 512, 88, six tiles in all.
    for (int y = 0; y < size.height(); y += side)
        for (int x = 0; x < size.width(); x += side)
            result.emplace_back(x, y, std::min(side, size.width() - x), std::min(side, size.height() - y));
    return result;
}

glm::vec4 VLTiledPicture3D::ndcRect(const QRect &tile, QSize size)
{
    // In a 1024 × 1024 picture the tile at (512, 0) of side 512 gives x 0 to 1 and y 0 to 1, the
    // upper right quarter. Neighbours compute their shared edge from the same pixel number, so
    // they meet exactly.
    const float w = float(size.width()), h = float(size.height());
    const float x0 = 2.0f * float(tile.x()) / w - 1.0f;
    const float x1 = 2.0f * float(tile.x() + tile.width()) / w - 1.0f;
    // Pixel rows count down from the top; device coordinates count up.
    const float top = 1.0f - 2.0f * float(tile.y()) / h;
    const float bottom = 1.0f - 2.0f * float(tile.y() + tile.height()) / h;
    return {x0, bottom, x1, top};
}

bool VLTiledPicture3D::prepare(const VLRenderer3D &look, QSize size, QString *error)
{
    if (const QString problem = VLPictureRenderer::sizeProblem(size); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    const std::shared_ptr<const VLData> volume = look.drawnVolume();
    if (!volume || volume->depth() == 0) {
        *error = QStringLiteral("Nothing is open to make a picture of");
        return false;
    }
    if (volume->depth() < 3) {
        *error = QStringLiteral("the 3D view needs at least 3 slices; this volume has %1").arg(volume->depth());
        return false;
    }
    tiles_ = tiles(size, tileSide);
    // A picture smaller than a tile gets a framebuffer of just its own size.
    const QSize framebuffer(std::min(size.width(), tileSide), std::min(size.height(), tileSide));
    if (!target_.create(framebuffer, error))
        return false;
    // Made only after the target, since drawTile() and the destructor take a set renderer_ to mean
    // that there is a context to bind.
    renderer_ = std::make_unique<VLRenderer3D>(nullptr, volume);
    renderer_->updateVolumeDataWithVLData(*volume);
    renderer_->takeLook(look);
    renderer_->drawableSizeWillChange(nullptr, QSizeF(size));
    image_ = QImage(size, QImage::Format_RGB888);
    image_.fill(Qt::black);
    return true;
}

bool VLTiledPicture3D::drawTile(int index, QString *error)
{
    if (!renderer_ || index < 0 || index >= tileCount()) {
        *error = QStringLiteral("tile %1 is not part of the picture").arg(index);
        return false;
    }
    const QRect tile = tiles_[size_t(index)];
    target_.bind();
    // A picture of one tile is drawn exactly as the whole view is.
    renderer_->setTile(tileCount() > 1 ? std::optional(ndcRect(tile, image_.size())) : std::nullopt);
    // The framebuffer's lower-left part: the image's rows end at its bottom.
    target_.context()->functions()->glViewport(0, 0, tile.width(), tile.height());
    renderer_->drawFrame({});
    target_.finish();
    const QImage drawn = target_.image();
    if (drawn.isNull()) {
        *error = QStringLiteral("the tile could not be read back");
        return false;
    }
    QPainter painter(&image_);
    // Source mode replaces the pixels rather than blending them over the black fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // A tile 88 rows high in a framebuffer of 512 is read from image row 424 down.
    painter.drawImage(tile.topLeft(), drawn, QRect(0, drawn.height() - tile.height(), tile.width(), tile.height()));
    return true;
}
