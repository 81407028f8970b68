#pragma once

// Draws reformatted panes of one volume: the GL side of the multi-planar
// view. The volume lives on the GPU as one 3D texture (16-bit signed samples,
// linear filtering), uploaded once per volume at the first pane that needs it
// and shared by every pane the renderer draws. Each pane is a quad over its
// viewport whose fragments sample the texture where VLPaneDraw says, gather a
// slab along the normal (maximum, minimum or mean) and map the value to grey
// with window level and width as the 2D view does (inverted for MONOCHROME1).
//
// GL objects are made in the context current at the first draw and freed by
// releaseGL in that context. Nothing here is thread-safe: one GUI thread.

#include "VLData.h"
#include "VLPaneDraw.h"

#include <memory>
#include <string>

class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;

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

    // Why the last draw failed (no OpenGL 3.3, texture too large for the
    // GPU, an RGB volume); empty while drawing works.
    const std::string &problem() const { return problem_; }

    // How many times a volume texture has been uploaded (one per volume while
    // the context lives).
    int textureUploads() const { return textureUploads_; }

    // Frees the GPU objects; their context is current.
    void releaseGL();

private:
    bool ensurePipeline();
    bool ensureTexture();
    bool canDraw();
    bool buildPrograms();
    void makeTexture();
    void setUniforms(bool thin, const VLPaneDraw &pane, const Window &window);

    std::shared_ptr<const VLData> volume_;
    bool colourSamples_ = false;
    bool uploaded_ = false;
    int textureUploads_ = 0;
    bool pipelineFailed_ = false;
    std::string problem_;

    QOpenGLFunctions_3_3_Core *gl_ = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program_; // slabs
    unsigned vertexArray_ = 0;
    unsigned texture_ = 0;
    int maxTextureSize_ = 0;
    // Uniform locations, looked up once after linking.
    int textureFromPaneLocation_ = -1;
    int slabStepLocation_ = -1;
    int slabSamplesLocation_ = -1;
    int slabModeLocation_ = -1;
    int windowLocation_ = -1;
    // The thin plane's own program: one sample a pixel, no slab loop (the
    // software rasteriser would pay for the loop on every pixel).
    std::unique_ptr<QOpenGLShaderProgram> thinProgram_;
    int thinTextureFromPaneLocation_ = -1;
    int thinWindowLocation_ = -1;
};
