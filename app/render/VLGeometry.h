#pragma once

// The fixed vertex tables: the 2D quad (two triangles, 1024 units square,
// v = 0 on the top row) and the 3D unit cube centred on the origin (six faces
// of two triangles, texture coordinate = position + 0.5).

#include "VLShaderTypes.h"

#include <array>

class VLGeometry {
public:
    static const std::array<Vertex2D, 6> &quad();
    static const std::array<Vertex3D, 36> &cube();
};
