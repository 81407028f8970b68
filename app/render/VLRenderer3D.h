#pragma once

// Draws the current volume in 3D: the drawing delegate of a 3D viewer's
// VLMTKView. The volume lives on the GPU as one 3D texture, uploaded once per
// volume at the first frame that needs it; the host draws a unit cube scaled
// to the volume's physical proportions, seen by a camera orbiting its centre,
// and the shaders cast rays through it.
//
// Every frame applies the view's mouse values: the right-drag movement since
// the last frame to width and level (reported as the setters would), the left
// drag to rotation and the wheel to zoom, both as rates. The left drag turns
// the volume while the button is held and, after a flick, until the next
// press; a release at rest stops it with one full-quality frame
// (VLSpinGesture, fed from the view's mouse events).
// The other properties are set by the 3D viewer's controls and notify nobody.
//
// What the samples look like is a preset (a transfer function) windowed to
// the current level and width; the colour tables 0 and 1 are the presets
// "default" and "bw". Composite rays leap over bricks the preset leaves
// transparent: the brick grid is built once per volume, the skip decision
// again only when the window or the preset changes.
//
// Interactive mode: while the user drags, frames are drawn at a reduced
// resolution into an offscreen texture with a coarser step and scaled up;
// the fraction adapts so frames take about the target time, and the first
// frame after the drag is drawn at full quality. A window's view reports
// drags itself: frames it asks for with mouse movement, or while a button is
// still held after such a frame, are reduced. Controls
// without mouse movement of their own (the cut sliders) call
// setInteractive(true) on press and setInteractive(false) on release.

#include "VLBrickGrid.h"
#include "VLFrameState3D.h"
#include "VLMTKViewDelegate.h"
#include "VLPatientViews.h"
#include "VLSpinGesture.h"

#include <QPointF>

#include <QtGlobal>

#include <memory>
#include <optional>

class QOpenGLFramebufferObject;
class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;
class VLMTKView;

class VLRenderer3D : public VLMTKViewDelegate {
    Q_OBJECT
    Q_PROPERTY(qint64 wl READ wl WRITE setWl NOTIFY wlChanged)
    Q_PROPERTY(qint64 ww READ ww WRITE setWw NOTIFY wwChanged)
    Q_PROPERTY(float zoom READ zoom WRITE setZoom)
    Q_PROPERTY(float xrot READ xrot WRITE setXrot)
    Q_PROPERTY(float yrot READ yrot WRITE setYrot)
    Q_PROPERTY(float zrot READ zrot WRITE setZrot)
    Q_PROPERTY(qint64 clutmode READ clutmode WRITE setClutmode)
    Q_PROPERTY(float xcept READ xcept WRITE setXcept)
    Q_PROPERTY(float xceptBtm READ xceptBtm WRITE setXceptBtm)
    Q_PROPERTY(float ycept READ ycept WRITE setYcept)
    Q_PROPERTY(float yceptBtm READ yceptBtm WRITE setYceptBtm)
    Q_PROPERTY(float zcept READ zcept WRITE setZcept)
    Q_PROPERTY(float zceptBtm READ zceptBtm WRITE setZceptBtm)

public:
    // Starts on the sample volume (or on initial when given), unrotated, zoom
    // 0, nothing cut away, colour table 0, level 738, width 1384. GPU objects
    // are made at the first frame in the context current then; view may be
    // null for offscreen drawing.
    explicit VLRenderer3D(VLMTKView *view, std::shared_ptr<const VLData> initial = nullptr, QObject *parent = nullptr);
    ~VLRenderer3D() override;

    void drawableSizeWillChange(VLMTKView *view, QSizeF size) override;
    void drawInMTKView(VLMTKView *view) override;
    bool needsFrame(const VLMouseDeltas &deltas) const override;
    void releaseGL() override;

    // One frame with these mouse values into the framebuffer bound now, over
    // the whole viewport set now.
    void drawFrame(const VLMouseDeltas &deltas);

    // Takes the volume (its buffer shared) and resets the view: no rotation,
    // zoom 0, no cut, table 0, level −10, width 1300.
    void updateVolumeDataWithVLData(const VLData &volume);

    qint64 wl() const { return state_.wl; }
    qint64 ww() const { return state_.ww; }
    float zoom() const { return state_.zoom; }
    float xrot() const { return state_.xrot; }
    float yrot() const { return state_.yrot; }
    float zrot() const { return state_.zrot; }
    qint64 clutmode() const { return state_.clutmode; }
    float xcept() const { return state_.xcept; }
    float xceptBtm() const { return state_.xceptBtm; }
    float ycept() const { return state_.ycept; }
    float yceptBtm() const { return state_.yceptBtm; }
    float zcept() const { return state_.zcept; }
    float zceptBtm() const { return state_.zceptBtm; }
    std::shared_ptr<const VLData> vdata() const { return state_.vdata; }
    // The volume the frames are drawn from: the one given at construction,
    // then the last one handed to updateVolumeDataWithVLData (which leaves
    // vdata as it was).
    std::shared_ptr<const VLData> drawnVolume() const { return drawnVolume_; }

    void setWl(qint64 value);
    void setWw(qint64 value);
    void setZoom(float value);
    void setXrot(float value);
    void setYrot(float value);
    void setZrot(float value);
    void setClutmode(qint64 value);
    void setXcept(float value);
    void setXceptBtm(float value);
    void setYcept(float value);
    void setYceptBtm(float value);
    void setZcept(float value);
    void setZceptBtm(float value);
    void setVdata(std::shared_ptr<const VLData> value);

    // Takes the preset at its reference window: level and width become that
    // window (reported as the setters would), blend mode and shading the preset's.
    void setPreset(const VLTransferFunction &preset);
    // The current preset windowed to the current level and width, with this
    // window's blend mode and shading: what saving it should keep.
    VLTransferFunction preset() const { return state_.windowedPreset(); }
    void setBlend(VLBlendMode mode);
    VLBlendMode blend() const { return state_.blend; }
    void setShading(bool enabled);
    bool shading() const { return state_.shading; }
    // True while the user drags a control; false draws the next frame at full quality.
    void setInteractive(bool dragging);
    void setTargetFrameMs(double milliseconds);
    // Whether the last frame was drawn at reduced resolution.
    bool lastFrameReduced() const { return lastFrameReduced_; }
    // Whether the volume turns on by itself after a flick.
    bool isSpinning() const { return spin_.spinning(); }
    const VLSpinGesture &spin() const { return spin_; }

    // Turns the camera to a patient view of the drawn volume: no rotation of
    // the user's own, the roll of the z slider kept. False (and nothing
    // changes) when the volume has no patient orientation.
    bool showPatientView(VLPatientView view);
    const VLCameraPose &pose() const { return state_.pose; }
    void setPose(const VLCameraPose &pose);

    // Takes how another renderer shows its volume: the table, then the preset
    // (which brings its own window), then that window's level and width, the
    // camera and the cuts.
    void takeLook(const VLRenderer3D &look);
    // Draws only a part of the picture (VLFrameState3D::tile); none: all of it.
    void setTile(std::optional<glm::vec4> tile);

    // The preset library's preset named so (built-in or the user's), or the
    // colour table's own when the library has none ("bw" table 1, else table 0).
    static VLTransferFunction builtInPreset(const QString &name);
    // Whether the preset library knows the name.
    static bool hasPreset(const QString &name);

    const VLFrameState3D &state() const { return state_; }
    // How many times a volume texture has been uploaded.
    int textureUploads() const { return textureUploads_; }

signals:
    void wlChanged(qint64 wl);
    void wwChanged(qint64 ww);
    // A frame of the view was drawn (the camera may have turned).
    void frameDrawn();

protected:
    // The view's left-button events, with their timestamps, for the spin.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Locations {
        int wlww = -1, transferMap = -1, blendMode = -1, skipping = -1, brickExtent = -1, shadingOn = -1,
            lighting = -1, extentMm = -1, stepMm = -1;
    };

    bool ensurePipeline();
    bool ensureTexture();
    void makeTextures();
    void updateTransfer(double stepMm);
    void updateBricks(const VLTransferFunction &windowed);
    void setUniforms(double stepMm);
    void drawReduced();
    void DrawA(bool drawable, double stepMm);
    // A frame is due: the next draw renders again rather than showing the last image.
    void redraw();
    template <typename T>
    void setField(T &field, T value);

    VLFrameState3D state_;
    bool dirty_ = true;
    bool textureStale_ = true;
    bool textureReady_ = false;
    int textureUploads_ = 0;

    QOpenGLFunctions_3_3_Core *gl_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> pipelineState_;
    bool pipelineFailed_ = false;
    unsigned vertexArray_ = 0;
    unsigned vertices_ = 0;
    unsigned uniformBuffer_ = 0;
    unsigned texture_ = 0;
    unsigned transfer_ = 0;
    unsigned bricks_ = 0;
    int max3DTextureSize_ = 0;
    Locations locations_;

    // What the transfer table and brick texture were made for; a change of
    // window, preset or step makes them again.
    std::optional<VLTransferFunction> transferFor_;
    double transferStep_ = 0.0;
    double transferLow_ = 0.0, transferHigh_ = 1.0;
    std::optional<VLTransferFunction> bricksFor_;
    std::shared_ptr<const VLData> gridVolume_; // the volume the grid is still to be built for
    std::shared_ptr<const VLData> drawnVolume_;
    VLBrickGrid grid_;
    bool gridStale_ = true;
    bool bricksReady_ = false;

    std::unique_ptr<QOpenGLFramebufferObject> reduced_;
    bool lastFrameReduced_ = false;
    double lastReducedMs_ = 0.0;
    double reducedScale_ = 1.0; // the fraction of a side that frame was drawn at

    VLSpinGesture spin_;
    QPointF lastPointer_;
};
