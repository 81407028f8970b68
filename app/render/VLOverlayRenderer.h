#pragma once

// Draws what lies over a pane's picture: the fused stack, label volumes and
// contour lines, each placed by patient coordinates (VLOverlayFrame works
// out where) and blended over whatever the pane's renderer drew first. The
// single 2D view and every multi-planar pane use it, so the window, the
// panes and the command line draw overlays one way.
//
// The fused stack is one 3D texture (normalised 16-bit samples, filtered
// linearly), uploaded once per volume; each label volume one integer 3D
// texture sampled at the nearest voxel, with a small table of its labels'
// colours that follows the display settings. Textures of volumes no longer
// shown are freed at the next draw.
//
// GL objects are made in the context current at the first draw and freed by
// releaseGL in that context. Nothing here is thread-safe.

#include "VLContourCut.h"
#include "VLOverlayFrame.h"
#include "VLPaneMapping.h"
#include "VLViewOverlays.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QOpenGLFramebufferObject;
class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;
class QString;

class VLOverlayRenderer {
public:
    VLOverlayRenderer();
    ~VLOverlayRenderer();
    VLOverlayRenderer(const VLOverlayRenderer &) = delete;
    VLOverlayRenderer &operator=(const VLOverlayRenderer &) = delete;

    void setOverlays(VLViewOverlays overlays);
    const VLViewOverlays &overlays() const { return overlays_; }

    // Draws over the pane into the viewport (GL pixels, origin bottom-left)
    // of the framebuffer bound now. False when something could not be drawn;
    // problem() then says why (the rest is still drawn).
    bool draw(const VLPaneMapping &pane, int x, int y, int width, int height);
    const std::string &problem() const { return problem_; }

    // Volume textures uploaded while the context lives (fused and label).
    int textureUploads() const { return textureUploads_; }

    void releaseGL();

private:
    struct Programs;
    struct LabelTexture {
        std::shared_ptr<const VLLabelVolume> volume; // keeps the key's address from being reused
        unsigned texture = 0;
        unsigned table = 0;
        int rows = 0;
        bool tableCurrent = false;
        bool usable = false;
    };

    bool ensurePipeline();
    bool buildPrograms(QString *log);
    bool ensureFusionTexture(const VLData &volume);
    LabelTexture *labelTexture(const std::shared_ptr<const VLLabelVolume> &labels, const VLOverlayDisplay &display);
    void dropUnused();
    void drawFusion(const VLFusionDraw &draw, int x, int y, int width, int height);
    bool drawFusedImage(const VLFusionDraw &draw, int width, int height);
    bool ensureFusedImage(int width, int height);
    void drawQuad(unsigned target, unsigned texture);
    void drawLabels(const LabelTexture &texture, const VLLabelDraw &draw);
    void drawLines(const std::vector<VLLineVertex> &lines);
    const VLContourCut &contourCut(const VLOverlayDisplay &display);
    void reportProblem(const std::string &problem);

    VLViewOverlays overlays_;
    bool overlaysChanged_ = true;

    QOpenGLFunctions_3_3_Core *gl_ = nullptr;
    std::unique_ptr<Programs> programs_;
    bool pipelineFailed_ = false;
    int max3DSize_ = 0;
    unsigned vertexArray_ = 0;
    unsigned lineArray_ = 0;
    unsigned lineBuffer_ = 0;
    unsigned colourTables_ = 0;
    unsigned fusionTexture_ = 0;
    std::shared_ptr<const VLData> fusedVolume_; // the one in fusionTexture_
    bool fusionUsable_ = false;
    // The fused plane at the fused stack's density, grown never shrunk so
    // that panes of different sizes share it.
    std::unique_ptr<QOpenGLFramebufferObject> fusedImage_;
    bool fusedImageFailed_ = false;
    std::map<const VLLabelVolume *, LabelTexture> labelTextures_;
    std::map<const VLContourSet *, std::pair<std::shared_ptr<const VLContourSet>, std::unique_ptr<VLContourCut>>>
        contourCuts_;
    int textureUploads_ = 0;
    std::string problem_;
    std::string reportedProblem_;
};
