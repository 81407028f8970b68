#pragma once

// The records the renderers hand to the shaders. Their byte layout is fixed
// (checked below), so a record can be copied into a GPU buffer as it is.

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>

// One corner of the 2D quad: position in quad units, texture coordinate.
struct Vertex2D {
    float x, y;
    float u, v;
};

// One corner of the 3D cube: position (x, y, z, 0), texture coordinate (u, v, w, 0).
struct Vertex3D {
    glm::vec4 position;
    glm::vec4 texCoord;
};

// What the 3D shaders get each frame.
struct Uniforms {
    glm::mat4 modelMatrix;
    glm::mat4 viewMatrix;
    glm::mat4 projectionMatrix;
    glm::vec4 cameraPosition; // w = 1
    glm::vec4 intercept;      // upper cut per axis in texture coordinates, w = 0
    glm::vec4 interceptBtm;   // lower cut per axis, w = 0
    uint8_t clutmode;         // 0 CT colours, 1 black and white
    uint8_t padding[15];
};

static_assert(sizeof(Vertex2D) == 16);
static_assert(sizeof(Vertex3D) == 32);
static_assert(sizeof(Uniforms) == 256);
static_assert(offsetof(Uniforms, viewMatrix) == 64);
static_assert(offsetof(Uniforms, projectionMatrix) == 128);
static_assert(offsetof(Uniforms, cameraPosition) == 192);
static_assert(offsetof(Uniforms, intercept) == 208);
static_assert(offsetof(Uniforms, interceptBtm) == 224);
static_assert(offsetof(Uniforms, clutmode) == 240);
