#pragma once

// The main window's side of a picture export: what its active pane shows,
// i.e. the single 2D view with its corner texts and patient directions, the
// active multi-planar pane, or the 3D pane of the 2 × 2 layout while that
// one is active.

#include "VLPictureSource.h"

#include <array>
#include <vector>

class QLabel;
class VLMTKView;
class VLOrientationOverlay;
class VLRenderer2D;
class VLViewLayout;

class VLActivePanePicture {
public:
    // The labels over the single view, by corner (top-left, top-right,
    // bottom-left, bottom-right); the pictures' text font is the first
    // bottom-left label's.
    struct Labels {
        std::array<std::vector<const QLabel *>, 4> corners;
        const VLOrientationOverlay *edges = nullptr;
    };

    VLActivePanePicture(const VLViewLayout &layout, const VLMTKView &view, const VLRenderer2D &renderer,
                        Labels labels);

    QSize shownSize() const;
    VLPictureSource::Content content() const;

private:
    bool multiPlanar() const;
    const VLRenderer3D *active3D() const;
    VLPictureRenderer::View2D singleView() const;
    VLPictureRenderer::Pane activePane() const;

    const VLViewLayout &layout_;
    const VLMTKView &view_;
    const VLRenderer2D &renderer_;
    Labels labels_;
};
