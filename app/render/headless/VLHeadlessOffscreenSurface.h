#pragma once

// An offscreen surface is only a name to make a context current against;
// the display needs no pbuffer behind it.

#include <qpa/qplatformoffscreensurface.h>

class VLHeadlessOffscreenSurface : public QPlatformOffscreenSurface {
public:
    explicit VLHeadlessOffscreenSurface(QOffscreenSurface *surface);

    QSurfaceFormat format() const override;
    bool isValid() const override;
};
