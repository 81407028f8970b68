#pragma once

// The volume as a 3D texture, the one way both the 3D and the multi-planar
// renderers keep it on the GPU: normalised 16-bit samples (sample / 32767),
// filtered linearly and clamped to the edge voxels. The software rasteriser
// samples such a texture far faster than an integer one, and can filter it.

#include <QOpenGLFunctions_3_3_Core>

#include <cstdint>

struct VLTextureFit;

class VLVolumeTexture {
public:
    // A new texture object with that sampling; maxSide receives the largest
    // side this GPU takes. Nothing stays bound.
    static GLuint make(QOpenGLFunctions_3_3_Core &gl, GLint &maxSide);
    // The GPU memory a volume texture may take (setting
    // Render/textureBudgetMiB, 1024 MiB unless set; 0 or less sets none).
    static uint64_t budgetBytes();
    // Replaces the texture's samples (x fastest, two bytes each). The unpack
    // state is put back as GL's defaults have it, so that later uploads (the
    // painter's glyphs) are not read with this one's alignment.
    static void upload(QOpenGLFunctions_3_3_Core &gl, GLuint texture, uint64_t width, uint64_t height,
                       uint64_t depth, const void *samples);
    // The samples of a fitted volume (VLTextureFit), a run of planes at a
    // time; a reduced copy is made as it goes and never held whole.
    static void upload(QOpenGLFunctions_3_3_Core &gl, GLuint texture, const VLTextureFit &fitted);
};
