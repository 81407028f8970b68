#pragma once

// The pictures of a movie, drawn one at a time offscreen into a framebuffer
// of the movie's size by renderers of its own (shared with nothing on screen):
// a cine through every slice of the 2D view, or through every stored plane of
// one multi-planar orientation as a single pane, or a full turn of the 3D
// view about the vertical axis. Drawing one frame per call lets the command
// line loop and the window step through them between events.

#include "VLMprDrawing.h"
#include "VLMprState.h"
#include "VLRendererMPR.h"
#include "VLOffscreenTarget.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class VLData;
class VLRenderer2D;
class VLRenderer3D;

class VLMovieFrames {
public:
    enum class Kind { cine, rotate3D };

    struct Settings {
        Kind kind = Kind::cine;
        std::optional<VLPlane> plane; // a cine through this orientation's planes, not the 2D view's slices
        QSize size{800, 600};
        int turnFrames = 180;           // frames of the turn: 360° / turnFrames each (2° for 180)
        std::optional<QString> preset;  // the 3D view's preset, its default without
        // A 3D window whose look (table, preset, window, blend, shading,
        // rotation, zoom, cuts) the turn starts from; read by prepare() only.
        const VLRenderer3D *look3D = nullptr;
    };

    VLMovieFrames();
    ~VLMovieFrames();
    VLMovieFrames(const VLMovieFrames &) = delete;
    VLMovieFrames &operator=(const VLMovieFrames &) = delete;

    // Makes the framebuffer and the renderers for the volume loaded in
    // source (whose window the cine keeps); source draws the 2D cine itself
    // and must outlive this object. False with the reason in error when
    // OpenGL 3.3 is missing or the volume has no such view.
    bool prepare(VLRenderer2D &source, const Settings &settings, QString *error);

    int count() const { return count_; }
    QSize size() const { return target_.size(); }
    // Frame index (0 to count() - 1) as RGB888, top row first; a null
    // image, with the reason in error, when the renderer failed.
    QImage frame(int index, QString *error);

private:
    bool preparePlane(QString *error);
    bool prepare3D(QString *error);
    void copyLook(const VLRenderer3D &look);

    Settings settings_;
    VLOffscreenTarget target_;
    VLRenderer2D *source_ = nullptr;
    std::unique_ptr<VLRenderer3D> renderer3D_;
    std::unique_ptr<VLRendererMPR> rendererMPR_;
    std::unique_ptr<VLMprState> mprState_;
    VLMprDrawing::Layout layout_;
    VLRendererMPR::Window window_{};
    float startYrot_ = 0.0f;
    int count_ = 0;
};
