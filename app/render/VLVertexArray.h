#pragma once

// Puts a table of vertices on the GPU as a vertex array whose attribute 0 is
// the position and attribute 1 the texture coordinate, each `components`
// floats: the layout both renderers' shaders read.

#include <QOpenGLFunctions_3_3_Core>

#include <cstddef>

class VLVertexArray {
public:
    // Leaves the new array and buffer in array and buffer; nothing stays bound.
    static void upload(QOpenGLFunctions_3_3_Core &gl, const void *vertices, size_t bytes, GLsizei stride,
                       GLint components, size_t texCoordOffset, GLuint &array, GLuint &buffer);
};
