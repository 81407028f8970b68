/*
 * Renders the pictures of a movie one per call into an offscreen framebuffer that every path
 * shares. A successful prepare has to come first: it makes the framebuffer, chooses one of three
 * paths and sets the frame count. Which renderer pointer is set then steers frame(): the 3D turn
 * and the plane cine draw with renderers owned here, while the slice cine borrows the source
 * renderer and moves its selected slice. The destructor binds the framebuffer's context once more,
 * so that GL objects are released where they were made.
 */
#include "VLMovieFrames.h"

#include "VLData.h"
#include "VLFrameState2D.h"
#include "VLPlanePlacement.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"

#include <algorithm>
#include <cmath>

VLMovieFrames::VLMovieFrames() = default;

VLMovieFrames::~VLMovieFrames()
{
    // source_ is set after the framebuffer exists, so null means there is no context to bind and
    // nothing was drawn.
    if (!source_)
        return;
    // Every renderer that drew here holds GL objects of this context.
    target_.bind();
    if (renderer3D_)
        renderer3D_->releaseGL();
    if (rendererMPR_)
        rendererMPR_->releaseGL();
    // The borrowed source draws into this context in the slice cine alone; on the other paths it
    // has nothing to release here.
    if (settings_.kind == Kind::cine && !settings_.plane)
        source_->releaseGL();
}

bool VLMovieFrames::prepare(VLRenderer2D &source, const Settings &settings, QString *error)
{
    settings_ = settings;
    if (!target_.create(settings.size, error))
        return false;
    source_ = &source;
    if (settings.kind == Kind::rotate3D)
        return prepare3D(error);
    if (settings.plane)
        return preparePlane(error);
    // The depth is 64 bits wide and is capped first, so that the cast to int cannot overflow.
    count_ = int(std::min<uint64_t>(source.state().depth, INT32_MAX));
    source.drawableSizeWillChange(nullptr, QSizeF(target_.size()));
    return true;
}

bool VLMovieFrames::preparePlane(QString *error)
{
    const VLFrameState2D loaded = source_->state();
    if (loaded.colourSamples || loaded.photointerpret == VLFrameState2D::photometricRGB) {
        *error = QStringLiteral("MPR is not available for colour (RGB) volumes");
        return false;
    }
    const std::shared_ptr<const VLData> volume = source_->vldata();
    mprState_ = std::make_unique<VLMprState>();
    mprState_->setVolume(volume);
    layout_ = VLMprDrawing::single(target_.size(), *settings_.plane);
    VLMprDrawing::applyLayout(*mprState_, layout_);
    // A volume of one slice enables a single orientation; for the others the state's own note
    // becomes the error.
    if (!mprState_->paneEnabled(*settings_.plane)) {
        *error = QString::fromStdString(mprState_->paneNote(*settings_.plane));
        return false;
    }
    rendererMPR_ = std::make_unique<VLRendererMPR>();
    rendererMPR_->setVolume(volume);
    // Level and width are read once, so a window changed in the source later does not alter the
    // remaining frames.
    window_ = {VLFrameState2D::low32(source_->wl()), VLFrameState2D::low32(source_->ww()), loaded.photointerpret};
    count_ = int(std::min<uint64_t>(VLPlanePlacement::planeCount(*mprState_, *settings_.plane), INT32_MAX));
    return true;
}

bool VLMovieFrames::prepare3D(QString *error)
{
    const VLFrameState2D &loaded = source_->state();
    if (loaded.colourSamples) {
        *error = QStringLiteral("an RGB series has no 3D view");
        return false;
    }
    if (loaded.depth < 3) {
        *error = QStringLiteral("the 3D view needs at least 3 slices; this volume has %1").arg(loaded.depth);
        return false;
    }
    const std::shared_ptr<const VLData> volume = source_->vldata();
    renderer3D_ = std::make_unique<VLRenderer3D>(nullptr, volume);
    renderer3D_->updateVolumeDataWithVLData(*volume);
    if (settings_.preset)
        renderer3D_->setPreset(VLRenderer3D::builtInPreset(*settings_.preset));
    if (settings_.look3D)
        copyLook(*settings_.look3D);
    renderer3D_->drawableSizeWillChange(nullptr, QSizeF(target_.size()));
    // Read after the preset and the look, because the look may bring a rotation and the turn
    // starts from it.
    startYrot_ = renderer3D_->yrot();
    count_ = settings_.turnFrames;
    return true;
}

// The table, then the preset (which brings its own window), then the
// window's own level and width, as the snapshot orders its options.
void VLMovieFrames::copyLook(const VLRenderer3D &look)
{
    renderer3D_->takeLook(look);
}

QImage VLMovieFrames::frame(int index, QString *error)
{
    // count_ starts at 0, so before prepare every index is refused, which also keeps the division
    // by count_ below from meeting zero.
    if (index < 0 || index >= count_) {
        *error = QStringLiteral("frame %1 is outside the movie's %2").arg(index).arg(count_);
        return {};
    }
    target_.bind();
    // With 180 frames, index 45 adds π/2 (a quarter turn) and the last index, 179, adds 358°.
    if (renderer3D_) {
        // Frame 0 is the view as it opens; the last one stops a step short
        // of it, so a looping movie turns without a repeated frame.
        renderer3D_->setYrot(startYrot_ + float(2.0 * M_PI * index / count_));
        renderer3D_->drawFrame({});
    } else if (rendererMPR_) {
        VLPlanePlacement::place(*mprState_, *settings_.plane, index);
        // The layout was built from the framebuffer's own size, so logical and device pixels are
        // the same and the ratio is 1.
        if (!VLMprDrawing::drawPanes(*rendererMPR_, *mprState_, layout_, window_, target_.size().height(), 1.0)) {
            *error = QString::fromStdString(rendererMPR_->problem());
            return {};
        }
    } else {
        // This moves the slice selection of the source itself, which stays on the last frame
        // drawn.
        source_->setSelectedZ(index);
        source_->drawFrame({});
    }
    target_.finish();
    return target_.image();
}
