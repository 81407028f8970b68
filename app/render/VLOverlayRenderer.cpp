/*
 * Draws overlays over an already rendered pane: the fused stack first, then for each visible
 * overlay its label volumes and contour lines, so later ones lie on top. setOverlays only stores
 * the list and raises a flag; draw, with the GL context current, builds the pipeline on first use,
 * drops cached entries the new list no longer names, and uploads volumes and colour tables as they
 * are needed. The caches compare addresses and hold shared pointers to their sources. Helpers bind
 * on texture unit 0 and leave it active. releaseGL returns the object to its unbuilt state.
 */
#include "VLOverlayRenderer.h"

#include "VLFusionColours.h"
#include "VLLog.h"
#include "VLShaderLibrary.h"
#include "VLVolumeTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <glm/gtc/type_ptr.hpp>

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace {

// Bytes of a volume's two-byte samples, or 0 when the buffer does not hold
// them all, a side is empty or larger than the GPU's largest 3D texture.
uint64_t sampleBytes(const VLData &volume, int maxSide)
{
    const uint64_t w = volume.width(), h = volume.height(), d = volume.depth();
    // A negative limit becomes 0 before the cast, so it rejects every volume rather than turning
    // into a huge unsigned number.
    const uint64_t limit = uint64_t(std::max(maxSide, 0));
    if (!volume.data() || w == 0 || h == 0 || d == 0 || w > limit || h > limit || d > limit)
        return 0;
    uint64_t bytes = 0;
    // w * h cannot overflow: both sides fit in an int by now, so the product stays below 2^62, and
    // only the last multiplication needs the check. For 512 x 512 x 300 it gives 262144 * 600 =
    // 157286400 bytes; a larger buffer is accepted, a smaller one is not.
    if (__builtin_mul_overflow(w * h, d * 2, &bytes) || bytes > volume.data()->size())
        return 0;
    return bytes;
}

std::string cannotUpload(const char *what, const VLData &volume, int maxSide)
{
    // snprintf cuts a text that does not fit and still ends it with a zero.
    char text[224];
    std::snprintf(text, sizeof text,
                  "The %s of %" PRIu64 " x %" PRIu64 " x %" PRIu64
                  " samples cannot be drawn: its buffer is short or this GPU takes at most %d a side.",
                  what, volume.width(), volume.height(), volume.depth(), maxSide);
    return text;
}

// For colours not yet multiplied by their opacity: 1.0 at opacity 0.25 over 0.4 gives 0.25 + 0.3 =
// 0.55. Labels and lines are drawn in this mode, which draw sets and drawFusion puts back after
// its own.
void blendOver(QOpenGLFunctions_3_3_Core &gl)
{
    // The framebuffer's alpha stays opaque: a picture written to a file must
    // not turn see-through where an overlay lies.
    gl.glEnable(GL_BLEND);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

// The fused stack's colours come premultiplied by their opacity.
void blendPremultiplied(QOpenGLFunctions_3_3_Core &gl)
{
    gl.glEnable(GL_BLEND);
    // Multiplying by the source alpha again would darken the stack: a stored 0.5 at opacity 0.5
    // over 0.2 gives 0.5 + 0.1 = 0.6 here, but 0.35 with blendOver.
    gl.glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

} // namespace

// The linked programs and their uniform locations, kept together so that resetting one pointer
// discards both. A non-null programs_ is also how ensurePipeline knows that the GL objects exist.
struct VLOverlayRenderer::Programs {
    std::unique_ptr<QOpenGLShaderProgram> fusion;
    std::unique_ptr<QOpenGLShaderProgram> fusedValue;
    std::unique_ptr<QOpenGLShaderProgram> fusedImage;
    std::unique_ptr<QOpenGLShaderProgram> fusedLabels;
    std::unique_ptr<QOpenGLShaderProgram> labels;
    std::unique_ptr<QOpenGLShaderProgram> lines;
    // GL reports -1 for a uniform that a program does not have, and ignores glUniform calls on it.
    // One set of locations can therefore serve the four fusion programs, even where one of them
    // does not use a value.
    struct Fusion {
        int textureFromPane = -1, window = -1, valueMap = -1, opacity = -1, tableRow = -1;
        int imageExtent = -1;
    } fusionAt, fusedValueAt, fusedImageAt, fusedLabelsAt;
    struct Labels {
        int textureFromPane = -1, size = -1, perPixelX = -1, perPixelY = -1, rows = -1;
    } labelsAt;
};

VLOverlayRenderer::VLOverlayRenderer() = default;

// Defaulted here because Programs is incomplete in the header, and unique_ptr needs the full type
// to delete it. The textures, buffers and vertex arrays held as plain numbers are not deleted by
// this, so releaseGL has to run first.
VLOverlayRenderer::~VLOverlayRenderer() = default;

// Makes no GL calls, so no context need be current; the flag leaves the freeing of old textures
// and the new colour tables to draw.
void VLOverlayRenderer::setOverlays(VLViewOverlays overlays)
{
    overlays_ = std::move(overlays);
    overlaysChanged_ = true;
}

// Returns true before any GL work when there is nothing to show or the pane is unusable. A volume
// that cannot be uploaded does not stop the ones after it; if several fail, the last message is
// the one kept.
bool VLOverlayRenderer::draw(const VLPaneMapping &pane, int x, int y, int width, int height)
{
    if (overlays_.empty() || width <= 0 || height <= 0 || !pane.usable())
        return true;
    if (!ensurePipeline())
        return false;
    // Runs before the lookups below, so that unused textures are freed before new ones are made.
    if (overlaysChanged_)
        dropUnused();
    std::string problem;
    gl_->glViewport(x, y, width, height);
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_CULL_FACE);
    blendOver(*gl_);
    if (overlays_.fusion) {
        // An empty result means that the stack has nothing to draw on this pane and is not a
        // problem; a volume that does not pass sampleBytes is one.
        const std::optional<VLFusionDraw> fusion = VLOverlayFrame::fusion(*overlays_.fusion, pane);
        if (fusion && ensureFusionTexture(*overlays_.fusion->volume))
            drawFusion(*fusion, x, y, width, height);
        else if (fusion)
            problem = cannotUpload("fused stack", *overlays_.fusion->volume, max3DSize_);
    }
    for (const VLOverlayDisplay &display : overlays_.overlays) {
        if (!display.visible || !display.overlay)
            continue;
        for (const std::shared_ptr<const VLLabelVolume> &labels : display.overlay->labels) {
            if (!labels || !labels->labels())
                continue;
            const LabelTexture *texture = labelTexture(labels, display);
            if (texture && texture->usable)
                drawLabels(*texture, VLOverlayFrame::labels(*labels, pane, width, height));
            else
                problem = cannotUpload("label volume", *labels->labels(), max3DSize_);
        }
        if (display.overlay->contours)
            drawLines(VLOverlayFrame::contourLines(contourCut(display), *display.overlay->contours, display, pane));
    }
    // Cleared only after the loop, because labelTexture reads the flag to decide whether a colour
    // table must be rebuilt.
    overlaysChanged_ = false;
    gl_->glDisable(GL_BLEND);
    reportProblem(problem);
    return problem.empty();
}

// Says why once, in the log, until the cause changes.
void VLOverlayRenderer::reportProblem(const std::string &problem)
{
    // problem_ follows each finished draw, while reportedProblem_ holds the last text compared. An
    // empty text resets it too: the run A, A, empty, A logs A twice, at the start and again after
    // the good draw.
    problem_ = problem;
    if (problem == reportedProblem_)
        return;
    reportedProblem_ = problem;
    if (!problem.empty())
        vlLog("%s", problem.c_str());
}

// Draws the stack either straight from its 3D texture, or in two passes: into the offscreen image
// at the size fusedImageSize picks, then from that image over the pane. Fused labels take the
// viewport's own size and so go straight. ensureFusionTexture must have succeeded first, since
// fusedVolume_ is read here.
void VLOverlayRenderer::drawFusion(const VLFusionDraw &draw, int x, int y, int width, int height)
{
    const glm::ivec2 image =
        draw.labels ? glm::ivec2(width, height)
                    : VLOverlayFrame::fusedImageSize(draw, glm::u64vec3(fusedVolume_->width(), fusedVolume_->height(),
                                                                        fusedVolume_->depth()),
                                                     width, height);
    // The offscreen pass runs only when the sizes differ. If its image cannot be made, this is
    // false and the direct program is used instead.
    const bool throughImage = image != glm::ivec2(width, height) && drawFusedImage(draw, image.x, image.y);
    // drawFusedImage sets its own viewport and turns blending off, so both are set here, after it
    // and before the pane is drawn.
    gl_->glViewport(x, y, width, height);
    blendPremultiplied(*gl_);
    QOpenGLShaderProgram &program =
        draw.labels ? *programs_->fusedLabels : (throughImage ? *programs_->fusedImage : *programs_->fusion);
    const Programs::Fusion &at =
        draw.labels ? programs_->fusedLabelsAt : (throughImage ? programs_->fusedImageAt : programs_->fusionAt);
    program.bind();
    gl_->glUniformMatrix4fv(at.textureFromPane, 1, GL_FALSE, glm::value_ptr(draw.textureFromPane));
    gl_->glUniform2f(at.window, draw.windowLow, draw.windowGain);
    gl_->glUniform2f(at.valueMap, draw.valueSlope, draw.valueIntercept);
    gl_->glUniform1f(at.opacity, draw.opacity);
    gl_->glUniform1i(at.tableRow, draw.tableRow);
    // The image never shrinks, so the part in use can be smaller than the texture. A 300 x 200
    // picture in a 512 x 512 image passes (300, 200, 512, 512).
    if (throughImage)
        gl_->glUniform4f(at.imageExtent, float(image.x), float(image.y), float(fusedImage_->width()),
                         float(fusedImage_->height()));
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, colourTables_);
    gl_->glActiveTexture(GL_TEXTURE0);
    if (throughImage)
        drawQuad(GL_TEXTURE_2D, fusedImage_->texture());
    else
        drawQuad(GL_TEXTURE_3D, fusionTexture_);
    // Unit 0 must be active again on return, because ensureFusedImage and labelTexture bind to
    // whichever unit is active.
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    gl_->glActiveTexture(GL_TEXTURE0);
    program.release();
    blendOver(*gl_);
}

// The caller must have bound its program and made unit 0 active, the unit on which buildPrograms
// put the samplers "fused" and "fusedImage". The target has to match the kind of texture passed.
void VLOverlayRenderer::drawQuad(unsigned target, unsigned texture)
{
    gl_->glBindTexture(target, texture);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(target, 0);
}

// The fused stack's colours over the pane into the lower-left width × height
// texels of the offscreen image, unblended. The caller's framebuffers,
// viewport, scissor test and blending are left as they were. False, drawing
// nothing, when the image cannot be made.
bool VLOverlayRenderer::drawFusedImage(const VLFusionDraw &draw, int width, int height)
{
    // Read before ensureFusedImage, because making a framebuffer object can change the binding,
    // and restored below even when that fails. Drawing and reading are kept apart since the caller
    // may have bound a different framebuffer to each.
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    gl_->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    gl_->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    const GLboolean scissor = gl_->glIsEnabled(GL_SCISSOR_TEST);
    const bool made = ensureFusedImage(width, height);
    if (made) {
        // The caller's scissor box is meant for its own framebuffer and would cut this picture.
        // With blending off, the new colours replace whatever an earlier pane left in the shared
        // image.
        gl_->glDisable(GL_SCISSOR_TEST);
        gl_->glDisable(GL_BLEND);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fusedImage_->handle());
        gl_->glViewport(0, 0, width, height);
        const Programs::Fusion &at = programs_->fusedValueAt;
        programs_->fusedValue->bind();
        gl_->glUniformMatrix4fv(at.textureFromPane, 1, GL_FALSE, glm::value_ptr(draw.textureFromPane));
        gl_->glUniform2f(at.window, draw.windowLow, draw.windowGain);
        gl_->glUniform1f(at.opacity, draw.opacity);
        gl_->glUniform1i(at.tableRow, draw.tableRow);
        gl_->glActiveTexture(GL_TEXTURE1);
        gl_->glBindTexture(GL_TEXTURE_2D, colourTables_);
        gl_->glActiveTexture(GL_TEXTURE0);
        drawQuad(GL_TEXTURE_3D, fusionTexture_);
        programs_->fusedValue->release();
    }
    gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    gl_->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    if (scissor)
        gl_->glEnable(GL_SCISSOR_TEST);
    return made;
}

// Premultiplied 8-bit colour, filtered linearly; false when this GPU cannot
// render into one (the fused stack is then read directly).
bool VLOverlayRenderer::ensureFusedImage(int width, int height)
{
    if (fusedImage_ && fusedImage_->width() >= width && fusedImage_->height() >= height)
        return true;
    if (fusedImageFailed_)
        return false;
    // Each side grows on its own: with 400 x 300 at hand, a request for 300 x 500 makes 400 x 500.
    // Two panes of different shapes then share one image instead of remaking it in turn.
    const QSize grown = fusedImage_ ? QSize(width, height).expandedTo(fusedImage_->size()) : QSize(width, height);
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    format.setInternalTextureFormat(GL_RGBA8);
    fusedImage_ = std::make_unique<QOpenGLFramebufferObject>(grown, format);
    if (!fusedImage_->isValid()) {
        vlLog("The fused image of %d x %d cannot be made; the fused stack is read directly.", grown.width(),
              grown.height());
        // The flag holds until releaseGL, so a failure is logged once and not tried again at each
        // draw.
        fusedImage_.reset();
        fusedImageFailed_ = true;
        return false;
    }
    gl_->glBindTexture(GL_TEXTURE_2D, fusedImage_->texture());
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Unit 0 carries the label numbers and unit 1 their colour table, as buildPrograms set the
// samplers. The blending in force must be blendOver's, and the texture one that labelTexture
// marked usable.
void VLOverlayRenderer::drawLabels(const LabelTexture &texture, const VLLabelDraw &draw)
{
    const Programs::Labels &at = programs_->labelsAt;
    programs_->labels->bind();
    gl_->glUniformMatrix4fv(at.textureFromPane, 1, GL_FALSE, glm::value_ptr(draw.textureFromPane));
    gl_->glUniform3fv(at.size, 1, glm::value_ptr(draw.size));
    gl_->glUniform3fv(at.perPixelX, 1, glm::value_ptr(draw.perPixelX));
    gl_->glUniform3fv(at.perPixelY, 1, glm::value_ptr(draw.perPixelY));
    gl_->glUniform1i(at.rows, texture.rows);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, texture.table);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_3D, texture.texture);
    gl_->glBindVertexArray(vertexArray_);
    gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_->glBindVertexArray(0);
    gl_->glBindTexture(GL_TEXTURE_3D, 0);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    gl_->glActiveTexture(GL_TEXTURE0);
    programs_->labels->release();
}

// Takes vertices in pairs, one line to a pair, and replaces the whole buffer at each call, so
// nothing carries over from one contour set or pane to the next.
void VLOverlayRenderer::drawLines(const std::vector<VLLineVertex> &lines)
{
    if (lines.empty())
        return;
    programs_->lines->bind();
    gl_->glBindVertexArray(lineArray_);
    // The vertex array remembers which buffer its attributes read, but binding it does not bind
    // GL_ARRAY_BUFFER, which glBufferData writes to.
    gl_->glBindBuffer(GL_ARRAY_BUFFER, lineBuffer_);
    gl_->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(VLLineVertex)), lines.data(),
                      GL_STREAM_DRAW);
    gl_->glDrawArrays(GL_LINES, 0, GLsizei(lines.size()));
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_->glBindVertexArray(0);
    programs_->lines->release();
}

// Builds the cut once per contour set and reuses it for later panes and draws. The entry's shared
// pointer keeps the set alive, so its address, the map's key, cannot come to stand for another
// set. The reference holds until dropUnused erases the entry.
const VLContourCut &VLOverlayRenderer::contourCut(const VLOverlayDisplay &display)
{
    const std::shared_ptr<const VLContourSet> &set = display.overlay->contours;
    auto &entry = contourCuts_[set.get()];
    if (!entry.second || entry.first != set) {
        entry.first = set;
        entry.second = std::make_unique<VLContourCut>(*set, display.overlay->name);
    }
    return *entry.second;
}

// The volume must be the one in overlays_.fusion, because that shared pointer is what gets stored.
// Holding it keeps the address from being reused, so an equal address means the same volume and no
// upload is needed.
bool VLOverlayRenderer::ensureFusionTexture(const VLData &volume)
{
    if (fusedVolume_.get() == &volume)
        return fusionUsable_;
    // Stored before the size check, so that an unusable volume is remembered too and not examined
    // again at each draw.
    fusedVolume_ = overlays_.fusion->volume;
    fusionUsable_ = sampleBytes(volume, max3DSize_) != 0;
    if (fusionUsable_) {
        VLVolumeTexture::upload(*gl_, fusionTexture_, volume.width(), volume.height(), volume.depth(),
                                volume.data()->data());
        ++textureUploads_;
    }
    return fusionUsable_;
}

// Finds or makes the cache entry, and treats its two textures apart: the voxels are uploaded when
// the volume is new, the colour table whenever the overlays have changed. The result is never
// null, so the caller has to look at usable. It points into the map and lasts until the entry is
// erased.
VLOverlayRenderer::LabelTexture *VLOverlayRenderer::labelTexture(const std::shared_ptr<const VLLabelVolume> &labels,
                                                                 const VLOverlayDisplay &display)
{
    LabelTexture &entry = labelTextures_[labels.get()];
    if (entry.volume != labels) {
        entry.volume = labels;
        const VLData &volume = *labels->labels();
        entry.usable = sampleBytes(volume, max3DSize_) != 0;
        if (!entry.texture)
            gl_->glGenTextures(1, &entry.texture);
        gl_->glBindTexture(GL_TEXTURE_3D, entry.texture);
        // Integer textures cannot be filtered linearly; a linear filter would leave this one
        // incomplete and its samples undefined.
        for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
            gl_->glTexParameteri(GL_TEXTURE_3D, filter, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
        if (entry.usable) {
            // Rows of two-byte samples need not end on a multiple of 4. At a width of 5 a row is
            // 10 bytes, but an alignment of 4 would make GL step 12 and shear the picture. GL's
            // default of 4 is put back afterwards.
            gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
            gl_->glTexImage3D(GL_TEXTURE_3D, 0, GL_R16UI, GLsizei(volume.width()), GLsizei(volume.height()),
                              GLsizei(volume.depth()), 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, volume.data()->data());
            gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            ++textureUploads_;
        }
        gl_->glBindTexture(GL_TEXTURE_3D, 0);
        entry.tableCurrent = false;
    }
    // The flag covers changed display settings, and tableCurrent covers an entry that was just
    // made.
    if (overlaysChanged_ || !entry.tableCurrent) {
        uint32_t rows = 0;
        const std::vector<uint8_t> table = VLOverlayFrame::segmentTable(*labels, display, rows);
        if (!entry.table)
            gl_->glGenTextures(1, &entry.table);
        gl_->glBindTexture(GL_TEXTURE_2D, entry.table);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The table must hold rows x 256 x 4 bytes, that is 1024 for each row.
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, GLsizei(rows), 0, GL_RGBA, GL_UNSIGNED_BYTE, table.data());
        gl_->glBindTexture(GL_TEXTURE_2D, 0);
        entry.rows = int(rows);
        entry.tableCurrent = true;
    }
    return &entry;
}

// Frees the textures of volumes no longer shown; the fused one stays until
// another replaces it (or none is shown).
void VLOverlayRenderer::dropUnused()
{
    std::map<const VLLabelVolume *, bool> shown;
    std::map<const VLContourSet *, bool> sets;
    for (const VLOverlayDisplay &display : overlays_.overlays) {
        if (!display.overlay)
            continue;
        // Null pointers may enter these maps but match nothing, because draw makes no cache entry
        // for a null label volume or contour set.
        for (const auto &labels : display.overlay->labels)
            shown[labels.get()] = true;
        sets[display.overlay->contours.get()] = true;
    }
    for (auto it = labelTextures_.begin(); it != labelTextures_.end();) {
        if (shown.count(it->first) && shown.at(it->first)) {
            // The colours or visibility may have changed although the volume did not, so the table
            // is rebuilt while the voxels stay uploaded.
            it->second.tableCurrent = false;
            ++it;
            continue;
        }
        // GL ignores the name 0, so an entry without a table needs no check. erase returns the
        // next entry, which is why the loop header does not advance.
        gl_->glDeleteTextures(1, &it->second.texture);
        gl_->glDeleteTextures(1, &it->second.table);
        it = labelTextures_.erase(it);
    }
    for (auto it = contourCuts_.begin(); it != contourCuts_.end();)
        it = sets.count(it->first) ? std::next(it) : contourCuts_.erase(it);
    // The texture name stays for the next stack; letting go of the pointer releases the samples
    // held in memory and makes ensureFusionTexture upload again.
    if (!overlays_.fusion || overlays_.fusion->volume != fusedVolume_) {
        fusedVolume_.reset();
        fusionUsable_ = false;
    }
}

// Does its work once: later calls return at the first test until releaseGL resets programs_. Each
// failing path sets problem_ itself, since draw then returns before reportProblem.
bool VLOverlayRenderer::ensurePipeline()
{
    if (programs_)
        return true;
    if (pipelineFailed_) {
        problem_ = "The overlay pipeline cannot be built (the log says why).";
        return false;
    }
    QOpenGLContext *context = QOpenGLContext::currentContext();
    gl_ = context ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context) : nullptr;
    // pipelineFailed_ stays false here, so the next draw tries again and can succeed once a
    // suitable context is current.
    if (!gl_) {
        problem_ = "OpenGL 3.3 core is not available.";
        return false;
    }
    QString log;
    if (!buildPrograms(&log)) {
        // A failed build is remembered until releaseGL, which spares each later draw from
        // compiling the shaders again.
        pipelineFailed_ = true;
        programs_.reset();
        gl_ = nullptr;
        problem_ = "The overlay pipeline cannot be built: " + log.toStdString();
        vlLog("%s", problem_.c_str());
        return false;
    }
    // The quads come from the vertex index; core profile still wants an array bound.
    gl_->glGenVertexArrays(1, &vertexArray_);
    gl_->glGenVertexArrays(1, &lineArray_);
    gl_->glGenBuffers(1, &lineBuffer_);
    // glVertexAttribPointer records the buffer bound at that moment, so lineBuffer_ must be bound
    // before it. Attribute 0 is two floats at the start of a vertex, attribute 1 four floats
    // beginning at r.
    gl_->glBindVertexArray(lineArray_);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, lineBuffer_);
    gl_->glEnableVertexAttribArray(0);
    gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(VLLineVertex), nullptr);
    gl_->glEnableVertexAttribArray(1);
    gl_->glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(VLLineVertex),
                               reinterpret_cast<const void *>(offsetof(VLLineVertex, r)));
    gl_->glBindVertexArray(0);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);

    // One colour table to a row, with nearest filtering so that neighbouring rows do not mix.
    gl_->glGenTextures(1, &colourTables_);
    gl_->glBindTexture(GL_TEXTURE_2D, colourTables_);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, VLFusionColours::entries, VLFusionColours::tables, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, VLFusionColours::texture().data());
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    // max3DSize_ starts at 0, a limit under which sampleBytes turns down every volume, and it is
    // handed over nowhere else to be filled in. This therefore has to come before the first
    // ensureFusionTexture or labelTexture.
    fusionTexture_ = VLVolumeTexture::make(*gl_, max3DSize_);
    // The new texture holds no stack yet, so the next ensureFusionTexture must not take it for
    // current.
    fusedVolume_.reset();
    return true;
}

// Needs gl_ to be set already, for the uniform locations. On failure programs_ is left partly
// filled, and ensurePipeline resets it.
bool VLOverlayRenderer::buildPrograms(QString *log)
{
    programs_ = std::make_unique<Programs>();
    const QString quad = QStringLiteral("vertexShaderOverlay");
    Programs &p = *programs_;
    const QString fused = QStringLiteral("fragmentShaderFusion");
    // The four fusion programs are built from the same pair of shader names and differ in the
    // extra word passed along.
    p.fusion = VLShaderLibrary::makeProgram(quad, fused, log);
    p.fusedValue = VLShaderLibrary::makeProgram(quad, fused, log, {QStringLiteral("FUSED_VALUE")});
    p.fusedImage = VLShaderLibrary::makeProgram(quad, fused, log, {QStringLiteral("FUSED_IMAGE")});
    p.fusedLabels = VLShaderLibrary::makeProgram(quad, QStringLiteral("fragmentShaderFusion"), log,
                                                 {QStringLiteral("FUSED_LABELS")});
    p.labels = VLShaderLibrary::makeProgram(quad, QStringLiteral("fragmentShaderLabels"), log);
    p.lines = VLShaderLibrary::makeProgram(QStringLiteral("vertexShaderLines"), QStringLiteral("fragmentShaderLines"),
                                           log);
    if (!p.fusion || !p.fusedValue || !p.fusedImage || !p.fusedLabels || !p.labels || !p.lines)
        return false;
    auto fusionAt = [&](QOpenGLShaderProgram &program) {
        const GLuint id = program.programId();
        Programs::Fusion at;
        at.textureFromPane = gl_->glGetUniformLocation(id, "textureFromPane");
        at.window = gl_->glGetUniformLocation(id, "window");
        at.valueMap = gl_->glGetUniformLocation(id, "valueMap");
        at.opacity = gl_->glGetUniformLocation(id, "opacity");
        at.tableRow = gl_->glGetUniformLocation(id, "tableRow");
        at.imageExtent = gl_->glGetUniformLocation(id, "imageExtent");
        program.bind();
        // Sampler units are part of a program's state, so setting them once is enough. Two names
        // share unit 0 because drawFusion binds either the 3D stack or the offscreen image there;
        // names a program lacks are ignored.
        program.setUniformValue("fused", 0);
        program.setUniformValue("fusedImage", 0);
        program.setUniformValue("tables", 1);
        program.release();
        return at;
    };
    p.fusionAt = fusionAt(*p.fusion);
    p.fusedValueAt = fusionAt(*p.fusedValue);
    p.fusedImageAt = fusionAt(*p.fusedImage);
    p.fusedLabelsAt = fusionAt(*p.fusedLabels);
    const GLuint id = p.labels->programId();
    p.labelsAt.textureFromPane = gl_->glGetUniformLocation(id, "textureFromPane");
    p.labelsAt.size = gl_->glGetUniformLocation(id, "size");
    p.labelsAt.perPixelX = gl_->glGetUniformLocation(id, "perPixelX");
    p.labelsAt.perPixelY = gl_->glGetUniformLocation(id, "perPixelY");
    p.labelsAt.rows = gl_->glGetUniformLocation(id, "rows");
    p.labels->bind();
    p.labels->setUniformValue("labels", 0);
    p.labels->setUniformValue("colours", 1);
    p.labels->release();
    return true;
}

// The context the objects were made in must be current. Safe to call before any draw, when gl_ is
// null and there is nothing to delete. The overlays themselves are kept.
void VLOverlayRenderer::releaseGL()
{
    if (gl_) {
        for (auto &[key, entry] : labelTextures_) {
            gl_->glDeleteTextures(1, &entry.texture);
            gl_->glDeleteTextures(1, &entry.table);
        }
        gl_->glDeleteTextures(1, &fusionTexture_);
        gl_->glDeleteTextures(1, &colourTables_);
        gl_->glDeleteBuffers(1, &lineBuffer_);
        gl_->glDeleteVertexArrays(1, &vertexArray_);
        gl_->glDeleteVertexArrays(1, &lineArray_);
    }
    labelTextures_.clear();
    // Zeroed so that a second call, or a rebuild in another context, cannot delete names that no
    // longer belong to this object.
    fusionTexture_ = colourTables_ = lineBuffer_ = vertexArray_ = lineArray_ = 0;
    fusedVolume_.reset();
    fusionUsable_ = false;
    fusedImage_.reset();
    fusedImageFailed_ = false;
    programs_.reset();
    gl_ = nullptr;
    pipelineFailed_ = false;
    // Makes the next draw go through dropUnused and build its colour tables anew.
    overlaysChanged_ = true;
}
