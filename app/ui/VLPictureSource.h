#pragma once

// What a picture export draws, asked of the view that shows it: the view's
// drawable size and a copy of its state taken now. Export knows views only
// through this, so the windows that export pictures and the views they hold
// never need each other's headers.

#include "VLExportName.h"
#include "VLPictureRenderer.h"

#include <QSize>

#include <variant>

class VLRenderer3D;

class VLPictureSource {
public:
    // The single 2D view, one multi-planar pane, or a 3D view as its
    // renderer shows it (read, not changed, while the picture is drawn).
    using Content = std::variant<VLPictureRenderer::View2D, VLPictureRenderer::Pane, const VLRenderer3D *>;

    virtual ~VLPictureSource() = default;

    // The drawable pixels of what is shown: a picture "as the window".
    virtual QSize pictureShownSize() const = 0;
    virtual Content pictureContent() const = 0;
    // What an export of it is called: the patient, series and slice shown.
    virtual VLExportName exportName() const { return {}; }

protected:
    VLPictureSource() = default;
    VLPictureSource(const VLPictureSource &) = default;
    VLPictureSource &operator=(const VLPictureSource &) = default;
};
