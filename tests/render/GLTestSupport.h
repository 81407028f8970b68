#pragma once

// Drawing one renderer frame offscreen and reading it back.

#include "VLOffscreenTarget.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"

#include <QImage>

#include <gtest/gtest.h>

class GLTest : public ::testing::Test {
protected:
    // A framebuffer of w × h; fails the test when OpenGL 3.3 is missing.
    bool makeTarget(int w, int h)
    {
        QString error;
        const bool ok = target.create(QSize(w, h), &error);
        if (!ok)
            ADD_FAILURE() << error.toStdString();
        return ok;
    }

    template <typename Renderer>
    QImage frame(Renderer &renderer, const VLMouseDeltas &deltas = {})
    {
        renderer.drawableSizeWillChange(nullptr, QSizeF(target.size()));
        target.bind();
        renderer.drawFrame(deltas);
        target.finish();
        return target.image();
    }

    template <typename Renderer>
    void release(Renderer &renderer)
    {
        target.bind();
        renderer.releaseGL();
    }

    VLOffscreenTarget target;
};
