#pragma once

// Draws one slice of the current volume: the drawing delegate of the 2D
// viewer's VLMTKView. Every frame uploads the selected slice to a fresh
// texture, applies the left-drag movement since the last frame to window width
// (x) and level (y), and draws the slice centred with its physical
// proportions (zoomed and panned on request, fitted by default), in grey from level and width (inverted for MONOCHROME1) or, for
// an RGB series, in its own colours.
//
// wl, ww and selectedZ notify their observers whenever their setters run, also
// with an unchanged value; show() writes the fields directly and notifies
// nobody. The current volume is immutable: show() swaps a new one in under the
// lock, so it may be called from any thread, and whoever took vldata() keeps
// reading the volume it took.

#include "VLFrameState2D.h"
#include "VLMTKViewDelegate.h"
#include "VLOverlayRenderer.h"
#include "VLViewOverlays.h"

#include <QPointF>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <string>

class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;
class VLMTKView;

class VLRenderer2D : public VLMTKViewDelegate {
    Q_OBJECT
    Q_PROPERTY(qint64 wl READ wl WRITE setWl NOTIFY wlChanged)
    Q_PROPERTY(qint64 ww READ ww WRITE setWw NOTIFY wwChanged)
    Q_PROPERTY(qint32 selectedZ READ selectedZ WRITE setSelectedZ NOTIFY selectedZChanged)
    Q_PROPERTY(qint32 photointerpret READ photointerpret WRITE setPhotointerpret)

public:
    // Starts on the sample volume (or on initial when given) at slice 0, level
    // 738, width 1384. GPU objects are made at the first frame, in the context
    // current then; view may be null for offscreen drawing.
    explicit VLRenderer2D(VLMTKView *view, std::shared_ptr<const VLData> initial = nullptr, QObject *parent = nullptr);
    ~VLRenderer2D() override;

    void drawableSizeWillChange(VLMTKView *view, QSizeF size) override;
    void drawInMTKView(VLMTKView *view) override;
    bool needsFrame(const VLMouseDeltas &deltas) const override;
    void releaseGL() override;

    // One frame with these mouse values into the framebuffer bound now.
    void drawFrame(const VLMouseDeltas &deltas);

    // Makes a volume current at the window given (level, width, photometric
    // code): the one way every volume comes on view. Safe from any thread.
    void show(std::shared_ptr<const VLData> volume, const VLWindowValues &window);

    // Shows bytes of another volume of the stack in place of slice z until
    // the slice changes or a volume is shown (see VLFrameState2D); clearing
    // shows the current volume's slice again. Both draw again.
    void setSliceOverride(qint32 z, VLBuffer bytes);
    void clearSliceOverride();
    bool hasSliceOverride() const;

    qint64 wl() const;
    qint64 ww() const;
    qint32 selectedZ() const;
    qint32 photointerpret() const;
    std::shared_ptr<const VLData> vldata() const;
    VLBuffer data() const;

    void setWl(qint64 value);
    void setWw(qint64 value);
    void setSelectedZ(qint32 value);
    void setPhotointerpret(qint32 value);

    // A copy of every field, taken as one step.
    VLFrameState2D state() const;
    // Takes every field of a copy of another renderer's state, so that an
    // offscreen renderer draws what that one shows.
    void setState(const VLFrameState2D &state);
    // The view as a pane of the multi-planar tools (drawable pixels).
    VLPaneMapping paneMapping() const;

    // What is drawn over the stack (a fused stack, label maps, contours);
    // draws again.
    void setOverlays(VLViewOverlays overlays);
    VLViewOverlays overlays() const;
    // Why the last frame could not draw all of them; empty when it could.
    // The thread that draws.
    const std::string &overlayProblem() const { return overlayRenderer_.problem(); }

public slots:
    // Zoom and pan of the picture, in drawable pixels; each draws again.
    void zoomAbout(QPointF pixel, double factor);
    void panBy(QPointF pixels);
    void fit();

signals:
    void wlChanged(qint64 wl);
    void wwChanged(qint64 ww);
    void selectedZChanged(qint32 selectedZ);

private:
    struct Frame;
    // Where one program takes each per-frame value; -1 where the program has
    // no such uniform (GL then ignores the value).
    struct UniformLocations {
        int viewportSize = -1;
        int wlww = -1;
        int selectedZ = -1;
        int scale = -1;
        int photointerpret = -1;
        int zoomPan = -1;
    };

    bool ensurePipeline();
    UniformLocations locateUniforms(const QOpenGLShaderProgram &program) const;
    bool uploadSelectedSlice();
    void DrawA(const Frame &frame);
    void drawOverlays(const Frame &frame);
    void changedFromOutside();
    // Reads one field of the state under the lock.
    template <typename Field>
    Field load(Field VLFrameState2D::*field) const
    {
        std::lock_guard lock(mutex_);
        return state_.*field;
    }
    // Writes one field of the state under the lock.
    template <typename Field, typename Value>
    void store(Field VLFrameState2D::*field, Value value)
    {
        std::lock_guard lock(mutex_);
        state_.*field = Field(value);
    }
    // A property's setter: the field, then its notification (also for an
    // unchanged value), then a frame.
    template <typename Field, typename Value>
    void storeAndTell(Field VLFrameState2D::*field, Value value, void (VLRenderer2D::*changed)(Value))
    {
        store(field, value);
        emit(this->*changed)(value);
        changedFromOutside();
    }
    void reportProblem(const std::string &problem);

    mutable std::mutex mutex_;
    VLFrameState2D state_;
    VLViewOverlays overlays_;
    bool overlaysChanged_ = false; // since the last frame took them
    bool dirty_ = true;

    QOpenGLFunctions_3_3_Core *gl_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> pipelineState_;       // grey slices
    std::unique_ptr<QOpenGLShaderProgram> colourPipelineState_; // slices of an RGB series
    UniformLocations uniforms_;       // of pipelineState_, looked up once it is linked
    UniformLocations colourUniforms_; // of colourPipelineState_
    bool pipelineFailed_ = false;
    unsigned vertexArray_ = 0;
    unsigned vertices_ = 0;
    unsigned texture_ = 0;       // grey slices: 16-bit signed samples, normalised
    unsigned colourTexture_ = 0; // slices of an RGB series
    int maxTextureSize_ = 0;
    std::string reportedProblem_; // the last cause told, empty while drawing works
    // The fused stack, label maps and contours over the slice; GUI thread only.
    VLOverlayRenderer overlayRenderer_;
    std::string reportedOverlayProblem_;
};
