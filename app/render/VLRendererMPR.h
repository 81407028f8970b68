#pragma once

// Draws reformatted panes of one volume: the GL side of the multi-planar
// view. The volume lives on the GPU as one 3D texture (16-bit signed samples,
// linear filtering), uploaded once per volume at the first pane that needs it
// and shared by every pane the renderer draws. Each pane is a quad over its
// viewport whose fragments sample the texture where VLPaneDraw says, gather a
// slab along the normal (maximum, minimum or mean) and map the value to grey
// with window level and width as the 2D view does (inverted for MONOCHROME1).
//
// A slab costs one trilinear read per sample and pixel. When the pane's pixels
// are finer than the voxels it crosses (zoomed in), the slab carries no more
// detail than the voxels do, so it is computed offscreen at about one texel per
// voxel into an image of slab values, which a second pass filters linearly up
// to the pane and windows. Coarser panes, and thin planes, are drawn directly.
//
// GL objects are made in the context current at the first draw and freed by
// releaseGL in that context. Nothing here is thread-safe: one GUI thread.

#include "VLData.h"
#include "VLOverlayRenderer.h"
#include "VLPaneDraw.h"
#include "VLPaneMapping.h"

#include <memory>
#include <string>

class QOpenGLFramebufferObject;
class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;
class QSize;
class QString;

class VLRendererMPR {
public:
    VLRendererMPR();
    ~VLRendererMPR();
    VLRendererMPR(const VLRendererMPR &) = delete;
    VLRendererMPR &operator=(const VLRendererMPR &) = delete;

    // The volume the panes show; uploaded at the next draw. An RGB volume
    // (four bytes a voxel) is refused with a problem.
    void setVolume(std::shared_ptr<const VLData> volume, bool colourSamples = false);

    struct Window {
        int32_t level = 738;
        int32_t width = 1384;
        int32_t photometric = 2; // 1 MONOCHROME1 (inverted), else grey
    };

    // Draws one pane into the viewport (GL pixels, origin bottom-left) of the
    // framebuffer bound now. False, drawing nothing, when the volume cannot
    // be drawn; problem() then says why.
    bool drawPane(const VLPaneDraw &pane, int x, int y, int width, int height, const Window &window);

    // What every pane draws over the volume (a fused stack, label maps,
    // contours), placed by patient coordinates.
    void setOverlays(VLViewOverlays overlays) { overlays_.setOverlays(std::move(overlays)); }
    const VLViewOverlays &overlays() const { return overlays_.overlays(); }
    // Draws them over the pane drawn into the viewport (GL pixels) of the
    // framebuffer bound now, in the plane of the pane's mapping. False when
    // one could not be drawn; overlayProblem() then says why.
    bool drawOverlays(const VLPaneMapping &pane, int x, int y, int width, int height)
    {
        return overlays_.draw(pane, x, y, width, height);
    }
    const std::string &overlayProblem() const { return overlays_.problem(); }
    int overlayTextureUploads() const { return overlays_.textureUploads(); }

    // Why the last draw failed (no OpenGL 3.3, texture too large for the
    // GPU, an RGB volume); empty while drawing works.
    const std::string &problem() const { return problem_; }
    // How the volume was reduced to fit this GPU (for the status bar);
    // empty when it is drawn whole.
    const std::string &notice() const { return notice_; }

    // How many times a volume texture has been uploaded (one per volume while
    // the context lives).
    int textureUploads() const { return textureUploads_; }

    // Frees the GPU objects; their context is current.
    void releaseGL();

    // Texels across and up of the offscreen slab image for a slab pane of
    // width × height pixels: about one per voxel the pane crosses along its
    // right and up, never more than its pixels. Equal to the pane's pixels
    // when the pane is no finer than the voxels (drawn directly then).
    static QSize slabImageSize(const VLPaneDraw &pane, const VLData &volume, int width, int height);

private:
    bool ensurePipeline();
    bool ensureTexture();
    bool canDraw();
    bool buildPrograms();
    void makeTexture();
    void setUniforms(bool thin, const VLPaneDraw &pane, const Window &window);
    // The uniforms of the slab loop, which the direct program and the
    // offscreen value program share; looked up once after linking.
    struct SlabLocations {
        int textureFromPane = -1;
        int slabStep = -1;
        int slabSamples = -1;
        int slabMode = -1;
    };
    SlabLocations slabLocationsOf(unsigned program) const;
    void setSlabUniforms(const SlabLocations &locations, const VLPaneDraw &pane);
    void drawQuad(QOpenGLShaderProgram &program, unsigned textureTarget, unsigned texture);
    bool drawSlabImage(const VLPaneDraw &pane, const QSize &size);
    bool ensureSlabTarget(const QSize &size);
    void drawFromSlabImage(const VLPaneDraw &pane, const QSize &size, const Window &window);
    bool buildImagePrograms(QString *log);

    std::shared_ptr<const VLData> volume_;
    bool colourSamples_ = false;
    bool uploaded_ = false;
    int textureUploads_ = 0;
    bool pipelineFailed_ = false;
    std::string problem_;
    std::string notice_;

    QOpenGLFunctions_3_3_Core *gl_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program_; // slabs
    unsigned vertexArray_ = 0;
    unsigned texture_ = 0;
    int maxTextureSize_ = 0;
    // Uniform locations, looked up once after linking.
    SlabLocations slabLocations_;
    int windowLocation_ = -1;
    // The thin plane's own program: one sample a pixel, no slab loop (the
    // software rasteriser would pay for the loop on every pixel).
    std::unique_ptr<QOpenGLShaderProgram> thinProgram_;
    int thinTextureFromPaneLocation_ = -1;
    int thinWindowLocation_ = -1;
    // Slabs of panes finer than the voxels: the slab's values at the volume's
    // density into an offscreen image (grown, never shrunk, so that panes of
    // different sizes share it), then filtered up to the pane.
    std::unique_ptr<QOpenGLShaderProgram> slabValueProgram_;
    SlabLocations valueLocations_;
    std::unique_ptr<QOpenGLShaderProgram> slabImageProgram_;
    int imageTextureFromPaneLocation_ = -1;
    int imageWindowLocation_ = -1;
    int imageExtentLocation_ = -1;
    std::unique_ptr<QOpenGLFramebufferObject> slabTarget_;
    bool slabTargetFailed_ = false;
    VLOverlayRenderer overlays_;
};
