/*
 * Creates a vertex array and its buffer in one call, copying the vertices into static storage and
 * describing two float attributes over them.
 */
#include "VLVertexArray.h"

void VLVertexArray::upload(QOpenGLFunctions_3_3_Core &gl, const void *vertices, size_t bytes, GLsizei stride,
                           GLint components, size_t texCoordOffset, GLuint &array, GLuint &buffer)
{
    gl.glGenVertexArrays(1, &array);
    gl.glBindVertexArray(array);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    // The vertex array records whichever buffer is bound at this call, so the buffer has to be
    // bound before it.
    gl.glVertexAttribPointer(0, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(0));
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(texCoordOffset));
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}
