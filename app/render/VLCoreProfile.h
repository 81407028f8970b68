#pragma once

// The OpenGL every renderer here is written for: 3.3, core profile. The
// views and the offscreen target ask for it through this one place, so they
// cannot drift apart.

#include <QSurfaceFormat>

class VLCoreProfile {
public:
    // format, asking for OpenGL 3.3 core; its other settings are kept.
    static QSurfaceFormat requested(QSurfaceFormat format = QSurfaceFormat());
};
