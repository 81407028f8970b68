#pragma once

// What the interactive view needs from its renderer: the drawable's size,
// one frame per display refresh, whether another frame would differ from the
// last one, and a moment to free GPU objects before the context goes.

#include "VLMouseDeltas.h"

#include <QObject>
#include <QSizeF>
#include <QString>

class VLMTKView;

class VLMTKViewDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The drawable now has this size in pixels.
    virtual void drawableSizeWillChange(VLMTKView *view, QSizeF size) = 0;
    // Draws one frame into the view's framebuffer (its context is current),
    // reading the view's mouse values.
    virtual void drawInMTKView(VLMTKView *view) = 0;
    // False while a frame with these mouse values would repeat the last one:
    // the view then stops asking for frames until something changes.
    virtual bool needsFrame(const VLMouseDeltas &deltas) const = 0;
    // Frees the GPU objects; the context they belong to is current.
    virtual void releaseGL() = 0;

signals:
    // State changed from outside the frame (any thread): draw again.
    void displayNeeded();
    // The picture cannot be drawn, for a reason the user should read (the
    // volume exceeds what the GPU takes); sent once per cause, from a frame.
    void drawingProblem(const QString &message);
};
