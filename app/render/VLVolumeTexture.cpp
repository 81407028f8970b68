/*
 * Creates the 3D texture for a volume, fills it with 16-bit samples and reads the memory budget
 * from the settings. make() has to come first, since both uploads fill an existing texture; the
 * fitted one passes an unreduced volume on to the plain one and streams a reduced one in runs of
 * planes.
 */
#include "VLVolumeTexture.h"

#include "VLTextureFit.h"

#include <QSettings>

GLuint VLVolumeTexture::make(QOpenGLFunctions_3_3_Core &gl, GLint &maxSide)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 is filled, so the texture is told to expect no smaller levels.
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl.glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
    gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxSide);
    return texture;
}

void VLVolumeTexture::upload(QOpenGLFunctions_3_3_Core &gl, GLuint texture, uint64_t width, uint64_t height,
                             uint64_t depth, const void *samples)
{
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    // Rows are packed two-byte samples. Under GL's default alignment of 4, a row of three samples,
    // 6 bytes long, would be read as 8 and each later row would shift.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_R16_SNORM, GLsizei(width), GLsizei(height), GLsizei(depth), 0, GL_RED,
                    GL_SHORT, samples);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
}

uint64_t VLVolumeTexture::budgetBytes()
{
    bool ok = false;
    const qlonglong mib = QSettings().value("Render/textureBudgetMiB", qulonglong(VLTextureFit::defaultBudgetMiB))
                              .toLongLong(&ok);
    // A setting that is not a number falls back to the default; the shift by 20 turns MiB into
    // bytes.
    if (!ok)
        return VLTextureFit::defaultBudgetMiB << 20;
    return mib > 0 ? uint64_t(mib) << 20 : 0;
}

void VLVolumeTexture::upload(QOpenGLFunctions_3_3_Core &gl, GLuint texture, const VLTextureFit &fitted)
{
    const VLData &drawn = *fitted.drawn;
    if (!fitted.reduction) {
        upload(gl, texture, drawn.width(), drawn.height(), drawn.depth(), drawn.data()->data());
        return;
    }
    gl.glBindTexture(GL_TEXTURE_3D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    const GLsizei width = GLsizei(drawn.width()), height = GLsizei(drawn.height());
    // The null pointer allocates the full size without copying any samples; the runs of planes
    // below fill it in.
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_R16_SNORM, width, height, GLsizei(drawn.depth()), 0, GL_RED, GL_SHORT,
                    nullptr);
    // Each run lands at depth first, counted in planes of the reduced volume. The texture must
    // stay bound until the last run is in.
    fitted.planes([&](uint64_t first, uint64_t planes, const int16_t *samples) {
        gl.glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, GLint(first), width, height, GLsizei(planes), GL_RED, GL_SHORT,
                           samples);
    });
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
}
